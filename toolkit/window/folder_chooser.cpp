/*
 * Runs GTK's folder dialog to its end and turns an accepted choice into a trimmed path, any other
 * outcome into nullopt.
 */
#include "toolkit/window/folder_chooser.h"

#include <gtk/gtk.h>

#include "toolkit/window/gtk_host.h"
#include "toolkit/window/window.h"

namespace toolkit {

std::optional<std::string> ChooseFolder(Window* owner, const std::string& title) {
  if (!InitGtk()) return std::nullopt;
  GtkWindow* parent = nullptr;
  if (owner != nullptr) {
    // Without a GTK widget behind the owner, the dialog opens with no parent.
    if (auto* host = dynamic_cast<GtkHost*>(owner->host()); host && host->widget()) parent = GTK_WINDOW(host->widget());
  }
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                             nullptr, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      // Copied so GLib's string can be freed at once; the loop then cuts "/home/a/" to "/home/a"
      // but keeps a bare "/".
      std::string folder = path;
      g_free(path);
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      if (!folder.empty()) chosen = std::move(folder);
    }
  }
  // A native dialog is no widget, so the reference is dropped instead of calling
  // gtk_widget_destroy.
  g_object_unref(dialog);
  return chosen;
}

}  // namespace toolkit
