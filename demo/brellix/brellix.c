/* Brellix.exe of the demo package: the "product" that the installer starts when it has finished.
 * It leaves two signs that it ran: a line in $XDG_DATA_HOME/Corvandel-demo/ran-at.txt (time,
 * process id, working folder, its own path) and, when there is a display, a small window that
 * says where it was installed. */
#define _DEFAULT_SOURCE
#include <errno.h>
#include <gtk/gtk.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void data_home(char* out, size_t size) {
  const char* xdg = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  if (xdg != NULL && xdg[0] == '/') snprintf(out, size, "%s", xdg);
  else snprintf(out, size, "%s/.local/share", home != NULL ? home : "/tmp");
}

/* Appends one line; the folder is the demo's own, beside the product's. */
static void record_run(const char* stamp, const char* exe, const char* cwd) {
  char folder[PATH_MAX];
  char file[PATH_MAX + 32];
  data_home(folder, sizeof folder);
  size_t used = strlen(folder);
  snprintf(folder + used, sizeof folder - used, "/Corvandel-demo");
  if (g_mkdir_with_parents(folder, 0755) != 0) {
    fprintf(stderr, "Brellix: cannot create %s: %s\n", folder, strerror(errno));
    return;
  }
  snprintf(file, sizeof file, "%s/ran-at.txt", folder);
  FILE* f = fopen(file, "a");
  if (f == NULL) {
    fprintf(stderr, "Brellix: cannot write %s: %s\n", file, strerror(errno));
    return;
  }
  fprintf(f, "%s pid=%ld ppid=%ld cwd=%s exe=%s\n", stamp, (long)getpid(), (long)getppid(), cwd, exe);
  fclose(f);
}

int main(int argc, char** argv) {
  char stamp[64];
  char exe[PATH_MAX] = "";
  char cwd[PATH_MAX] = "";
  const time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) exe[n] = '\0';
  if (getcwd(cwd, sizeof cwd) == NULL) cwd[0] = '\0';
  record_run(stamp, exe, cwd);

  if (!gtk_init_check(&argc, &argv)) {
    printf("Vantoria (demo) ran at %s from %s (no display for its window)\n", stamp, exe);
    return 0;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Vantoria");
  gtk_window_set_default_size(GTK_WINDOW(window), 460, 180);
  gtk_container_set_border_width(GTK_CONTAINER(window), 18);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gchar* text = g_markup_printf_escaped(
      "<big><b>Vantoria</b> is installed and running.</big>\n\n"
      "Started at %s from\n<tt>%s</tt>\n\nThis is the demo product of the Vantoria installer.",
      stamp, exe);
  GtkWidget* label = gtk_label_new(NULL);
  gtk_label_set_markup(GTK_LABEL(label), text);
  g_free(text);
  GtkWidget* close = gtk_button_new_with_label("Close");
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), window);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(box), close, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
