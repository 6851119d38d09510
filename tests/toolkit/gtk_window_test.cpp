// A real GTK window under a private Xvfb server: it appears at body size (a bare X server has no
// compositor, so no shadow: tests/toolkit/display_test.py looks at both cases), and a click that
// xdotool makes at a button's rectangle reaches the window's click handler.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/toolkit/test_skin.h"
#include "toolkit/paint/cairo_ptr.h"
#include "toolkit/paint/image_cache.h"
#include "toolkit/skin/folder_skin_source.h"
#include "toolkit/window/gtk_host.h"
#include "toolkit/window/layout_window.h"

extern char** environ;

namespace toolkit {
namespace {

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// An Xvfb server on a display number nobody uses, stopped when the test ends.
class PrivateXServer {
 public:
  PrivateXServer() {
    const int start = 100 + static_cast<int>(getpid() % 400);
    for (int n = start; n < start + 200; ++n) {
      if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
          std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
        continue;
      }
      display_ = ":" + std::to_string(n);
      const std::string arg0 = "Xvfb";
      std::vector<std::string> args = {arg0, display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        return;
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
          ready_ = true;
          return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {  // lost a race for the number: next one
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid_ > 0) return;
    }
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }
  // GTK, opened after this, opens this server: X11, and no accessibility bus to look for.
  void UseForGtk() const {
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("NO_AT_BRIDGE", "1", 1);
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string display_;
};

class ClickRecordingWindow : public LayoutWindow {
 public:
  explicit ClickRecordingWindow(Toolkit& kit) : LayoutWindow(kit, "qmvt", "popwnd.xml", "message") {}
  std::vector<std::string> clicks;

 protected:
  void InitWindow() override {
    FindControl("title")->SetText("您确定要退出安装吗？");
    // The handler belongs to the window's own controls: it cannot outlive the window.
    root()->AttachClick([this](Control& sender) {
      clicks.push_back(sender.name());
      return false;
    });
  }
};

template <typename Pred>
bool PumpUntil(Pred done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(GtkWindow, AppearsAtBodySizeWithoutACompositorAndTakesARealClick) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
  PrivateXServer server;
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";
  server.UseForGtk();

  ToolkitOptions options;
  options.host = HostKind::kGtk;
  Toolkit kit(std::make_shared<FolderSkinSource>(toolkit_test::SkinDir()), options);
  ASSERT_TRUE(kit.Start("", "themes\\default", "lang\\zh_CN"));
  {
    ClickRecordingWindow window(kit);
    ASSERT_TRUE(window.Create(nullptr, "Vantoria -安装程序")) << window.create_error();
    window.CenterWindow();
    window.ShowWindow();
    auto* host = dynamic_cast<GtkHost*>(window.host());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(host->widget()); }, std::chrono::seconds(10)));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));

    GdkWindow* gdkWindow = gtk_widget_get_window(host->widget());
    EXPECT_FALSE(host->IsComposited());
    EXPECT_EQ(gdk_window_get_width(gdkWindow), 360);
    EXPECT_EQ(gdk_window_get_height(gdkWindow), 180);
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gdkWindow, &originX, &originY);
    // Centred in the 1280x800 screen (no window manager, so no panels).
    EXPECT_EQ(originX, (1280 - 360) / 2);
    EXPECT_EQ(originY, (800 - 180) / 2);

    const Rect target = window.FindControl("btn_cancel")->rect();
    const std::string x = std::to_string(originX + target.left + target.width() / 2);
    const std::string y = std::to_string(originY + target.top + target.height() / 2);
    gchar* argv[] = {const_cast<gchar*>("xdotool"), const_cast<gchar*>("mousemove"), const_cast<gchar*>(x.c_str()),
                     const_cast<gchar*>(y.c_str()), const_cast<gchar*>("click"), const_cast<gchar*>("1"), nullptr};
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error))
        << (error ? error->message : "");
    EXPECT_TRUE(PumpUntil([&] { return !window.clicks.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(window.clicks, (std::vector<std::string>{"btn_cancel"}));
    window.Close(0);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  }
  kit.Shutdown();
}

// The icon waits for the first frame (decoding and scaling it would hold that frame up), then
// arrives by itself; once the window has been drawn a new icon is set at once. The frame itself
// is painted from the images decoded ahead while the window was being built.
TEST(GtkWindow, TheIconFollowsTheFirstFrame) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is needed";
  PrivateXServer server;
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";
  server.UseForGtk();

  ToolkitOptions options;
  options.host = HostKind::kGtk;
  Toolkit kit(std::make_shared<FolderSkinSource>(toolkit_test::SkinDir()), options);
  ASSERT_TRUE(kit.Start("", "themes\\default", "lang\\zh_CN"));
  const auto logo = kit.ReadFile("themes/default/qmvt/logo.png");        // 24 x 24
  const auto arrow = kit.ReadFile("themes/default/qmvt/bt1.png");        // 13 x 39
  ASSERT_TRUE(logo && arrow);
  const auto iconWidths = [](GtkWidget* widget) {
    std::vector<int> widths;
    GList* icons = gtk_window_get_icon_list(GTK_WINDOW(widget));
    for (GList* i = icons; i != nullptr; i = i->next) widths.push_back(gdk_pixbuf_get_width(GDK_PIXBUF(i->data)));
    g_list_free(icons);
    return widths;
  };
  {
    ClickRecordingWindow window(kit);
    ASSERT_TRUE(window.Create(nullptr, "Vantoria -安装程序")) << window.create_error();
    auto* host = dynamic_cast<GtkHost*>(window.host());
    ASSERT_NE(host, nullptr);
    window.SetIcon(*logo);
    EXPECT_TRUE(iconWidths(host->widget()).empty());
    window.ShowWindow();
    EXPECT_TRUE(PumpUntil([&] { return iconWidths(host->widget()) == std::vector<int>{24, 48, 16}; },
                          std::chrono::seconds(10)));
    EXPECT_GT(kit.decoded_image_count(), 0u);

    window.SetIcon(*arrow);
    EXPECT_EQ(iconWidths(host->widget()), (std::vector<int>{13, 48, 16}));
    window.Close(0);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  }
  // A window closed before its first frame never gets its icon, and nothing runs for it later.
  {
    ClickRecordingWindow window(kit);
    ASSERT_TRUE(window.Create(nullptr, "closed at once")) << window.create_error();
    window.SetIcon(*logo);
    window.ShowWindow();
    window.Close(0);
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  }
  kit.Shutdown();
}

// A window that appears under the pointer is not told of the pointer's entry before its first
// frame (GTK would build its tooltip window first); once drawn it asks for it again, and the
// pointer's motion and clicks reach its controls as before.
TEST(GtkWindow, UnderThePointerItAsksForThePointersEntryOnceDrawn) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
  PrivateXServer server;
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";
  server.UseForGtk();

  ToolkitOptions options;
  options.host = HostKind::kGtk;
  Toolkit kit(std::make_shared<FolderSkinSource>(toolkit_test::SkinDir()), options);
  ASSERT_TRUE(kit.Start("", "themes\\default", "lang\\zh_CN"));
  const auto spawn = [](std::vector<std::string> args) {
    std::vector<gchar*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gint status = -1;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                  nullptr, &status, &error);
    if (error != nullptr) g_error_free(error);
    return ran && status == 0;
  };
  // The pointer rests where the centred window will appear (off the screen's centre, where it
  // starts: a move to where it already is waits for a motion that never comes).
  ASSERT_TRUE(spawn({"xdotool", "mousemove", "--sync", "650", "410"}));
  const auto logo = kit.ReadFile("themes/default/qmvt/logo.png");
  ASSERT_TRUE(logo);
  {
    ClickRecordingWindow window(kit);
    ASSERT_TRUE(window.Create(nullptr, "Vantoria -安装程序")) << window.create_error();
    window.SetIcon(*logo);  // set a moment after the first frame: the sign that it was drawn
    window.CenterWindow();
    window.ShowWindow();
    auto* host = dynamic_cast<GtkHost*>(window.host());
    ASSERT_NE(host, nullptr);
    GdkWindow* gdkWindow = gtk_widget_get_window(host->widget());
    ASSERT_NE(gdkWindow, nullptr);
    EXPECT_EQ(gdk_window_get_events(gdkWindow) & GDK_ENTER_NOTIFY_MASK, 0);
    ASSERT_TRUE(PumpUntil(
        [&] {
          GList* icons = gtk_window_get_icon_list(GTK_WINDOW(host->widget()));
          const bool set = icons != nullptr;
          g_list_free(icons);
          return set;
        },
        std::chrono::seconds(10)));
    EXPECT_NE(gdk_window_get_events(gdkWindow) & GDK_ENTER_NOTIFY_MASK, 0);

    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gdkWindow, &originX, &originY);
    const Rect target = window.FindControl("btn_cancel")->rect();
    ASSERT_TRUE(spawn({"xdotool", "mousemove", "--sync", std::to_string(originX + target.left + target.width() / 2),
                       std::to_string(originY + target.top + target.height() / 2), "click", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return !window.clicks.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(window.clicks, (std::vector<std::string>{"btn_cancel"}));
    window.Close(0);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  }
  kit.Shutdown();
}

// The skin's large pictures are decoded into images the X server shares. Drawn from such an image
// into a picture of the server's, as a window's frame is, each gives what the ordinary image
// gives, pixel for pixel: the opaque background and the translucent logo alike.
TEST(GtkWindow, APictureInADisplayImageDrawsAsTheOrdinaryImage) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is needed";
  PrivateXServer server;
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";
  server.UseForGtk();
  ASSERT_TRUE(InitGtk());
  FolderSkinSource skin(toolkit_test::SkinDir());
  GdkWindow* root = gdk_get_default_root_window();
  for (const char* file : {"themes/default/qmvt/bg.png", "themes/default/qmvt/logo.png"}) {
    const std::string png = *skin.Read(file);
    const SurfacePtr plain = DecodePng(png);
    ASSERT_NE(plain, nullptr) << file;
    const int w = cairo_image_surface_get_width(plain.get());
    const int h = cairo_image_surface_get_height(plain.get());
    SurfacePtr target = NewDisplayImage(cairo_image_surface_get_format(plain.get()), w, h);
    ASSERT_NE(target, nullptr) << file;
    cairo_surface_t* given = target.get();
    SurfacePtr shared = DecodePngInto(png, std::move(target));
    ASSERT_EQ(shared.get(), given) << file;
    cairo_surface_mark_dirty(shared.get());

    std::vector<std::vector<unsigned char>> drawn;
    for (cairo_surface_t* source : {plain.get(), shared.get()}) {
      // A picture of the server's on a white ground, as the window's frame buffer is.
      SurfacePtr frame(gdk_window_create_similar_surface(root, CAIRO_CONTENT_COLOR, w, h));
      ASSERT_EQ(cairo_surface_get_type(frame.get()), CAIRO_SURFACE_TYPE_XLIB) << file;
      CairoPtr cr(cairo_create(frame.get()));
      cairo_set_source_rgb(cr.get(), 1, 1, 1);
      cairo_paint(cr.get());
      cairo_set_source_surface(cr.get(), source, 0, 0);
      cairo_paint(cr.get());
      cr.reset();
      SurfacePtr back(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
      CairoPtr copy(cairo_create(back.get()));
      cairo_set_source_surface(copy.get(), frame.get(), 0, 0);
      cairo_paint(copy.get());
      copy.reset();
      cairo_surface_flush(back.get());
      const unsigned char* data = cairo_image_surface_get_data(back.get());
      std::vector<unsigned char> pixels;
      for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
          const unsigned char* p = data + row * cairo_image_surface_get_stride(back.get()) + col * 4;
          pixels.insert(pixels.end(), p, p + 3);  // the colour; the fourth byte of RGB24 is unused
        }
      }
      drawn.push_back(std::move(pixels));
    }
    EXPECT_EQ(drawn[0], drawn[1]) << file;
    EXPECT_NE(std::count(drawn[0].begin(), drawn[0].end(), 255), static_cast<std::ptrdiff_t>(drawn[0].size()))
        << file << " drew nothing";
  }
}

}  // namespace
}  // namespace toolkit

