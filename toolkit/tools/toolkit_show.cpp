// Shows a layout of a skin folder in a real GTK window, as the installer would, and reports how
// the display shows it: for tests and pictures of the window on a real screen (its display
// scale, text scale, compositing and shadow).
//
//   toolkit_show --skin DIR [--folder qmvt] [--layout controls.xml] [--page N] [--text NAME=TEXT]...
//
// Once the window is on the screen and drawn it prints one JSON line:
//   {"scale": 200, "textScale": 100, "composited": false, "shadow": 0,
//    "x": .., "y": .., "w": .., "h": .., "body": {"x": .., "y": .., "w": .., "h": ..}}
// with the window's place and size in device pixels and the body's rectangle inside it; it
// then keeps the window up until its standard input closes.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/controls/box.h"
#include "toolkit/skin/folder_skin_source.h"
#include "toolkit/toolkit.h"
#include "toolkit/window/gtk_host.h"
#include "toolkit/window/layout_window.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\n";
}

namespace {

int Usage(const char* message) {
  std::fprintf(stderr, "toolkit_show: %s\n", message);
  std::fprintf(stderr, "usage: toolkit_show --skin DIR [--folder F] [--layout FILE] [--page N] [--text N=T]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string skin;
  std::string folder = "qmvt";
  std::string layout = "controls.xml";
  int page = -1;
  std::vector<std::pair<std::string, std::string>> texts;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return Usage("every option takes a value");
    const std::string value = argv[++i];
    if (arg == "--skin") {
      skin = value;
    } else if (arg == "--folder") {
      folder = value;
    } else if (arg == "--layout") {
      layout = value;
    } else if (arg == "--page") {
      page = std::atoi(value.c_str());
    } else if (arg == "--text") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos) return Usage("expected NAME=TEXT");
      texts.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else {
      return Usage("unknown option");
    }
  }
  if (skin.empty()) return Usage("--skin is required");

  toolkit::Toolkit kit(std::make_shared<toolkit::FolderSkinSource>(skin));
  if (!kit.Start("", "themes\\default", "lang\\zh_CN")) {
    std::fprintf(stderr, "toolkit_show: no display, or the theme's global.xml is missing\n");
    return 1;
  }
  int status = 0;
  {
    toolkit::LayoutWindow window(kit, folder, layout);
    if (!window.Create(nullptr, "toolkit_show")) {
      std::fprintf(stderr, "toolkit_show: %s\n", window.create_error().c_str());
      return 1;
    }
    if (page >= 0) {
      if (auto* tab = window.FindControlAs<toolkit::Box>("maintab")) {
        for (size_t i = 0; i < tab->child_count(); ++i) tab->child_at(i)->SetVisible(static_cast<int>(i) == page);
      }
    }
    for (const auto& [name, text] : texts) {
      for (toolkit::Control* c : window.FindControls(name)) c->SetText(text);
    }
    window.CenterWindow();
    window.ShowWindow(true, true);
    auto* host = dynamic_cast<toolkit::GtkHost*>(window.host());
    GtkWidget* widget = host != nullptr ? host->widget() : nullptr;
    if (widget == nullptr) return 1;

    // Up, drawn (the first frame follows the mapping), and the pixels at the X server.
    while (!gtk_widget_get_mapped(widget)) g_main_context_iteration(nullptr, TRUE);
    for (int i = 0; i < 40; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(10000);
    }
    gdk_display_sync(gtk_widget_get_display(widget));

    const toolkit::Point pos = host->Position();
    const toolkit::Size size = window.window_size();
    const toolkit::Rect body = window.body_rect();
    std::printf(
        "{\"scale\": %d, \"textScale\": %d, \"composited\": %s, \"shadow\": %d, \"x\": %d, \"y\": %d, \"w\": %d, "
        "\"h\": %d, \"gdkScale\": %d, \"body\": {\"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d}}\n",
        kit.scale_percent(), kit.text_scale_percent(), host->IsComposited() ? "true" : "false", window.shadow_width(),
        pos.x, pos.y, size.width, size.height, gtk_widget_get_scale_factor(widget), body.left, body.top, body.width(),
        body.height());
    std::fflush(stdout);

    // Until the caller closes our standard input.
    GIOChannel* in = g_io_channel_unix_new(STDIN_FILENO);
    bool done = false;
    g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                   +[](GIOChannel* channel, GIOCondition, gpointer flag) -> gboolean {
                     char buffer[256];
                     const ssize_t got = read(g_io_channel_unix_get_fd(channel), buffer, sizeof buffer);
                     if (got <= 0) *static_cast<bool*>(flag) = true;
                     return got > 0 ? TRUE : FALSE;
                   },
                   &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    g_io_channel_unref(in);
    window.Close(0);
  }
  kit.Shutdown();
  return status;
}
