#pragma once

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "threads/thread_checker.h"
#include "threads/weak_ptr.h"
#include "toolkit/geometry/geometry.h"
#include "toolkit/markup/global_resources.h"
#include "toolkit/markup/string_table.h"
#include "toolkit/paint/image_cache.h"
#include "toolkit/skin/skin_source.h"

namespace toolkit {

class Window;
class WindowHost;

enum class HostKind {
  kGtk,       // GTK 3 toplevel windows on the UI loop (the default GLib context)
  kHeadless,  // windows laid out and painted into images only, for tests and tools
};

struct ToolkitOptions {
  HostKind host = HostKind::kGtk;
  // Display scale in percent: every logical pixel of the layouts becomes scale/100 pixels.
  // 0: the display's own (GDK_SCALE or the desktop's setting) for GTK hosts, 100 for headless.
  int scalePercent = 0;
  // The desktop's text scale in percent, on top of the display scale: text is set this much
  // larger while the layout keeps its size. 0: from the desktop's font resolution (Xft.dpi over
  // 96) for GTK hosts, 100 for headless.
  int textScalePercent = 0;
  // The work area headless windows are centred in.
  Rect headlessWorkArea{0, 0, 1280, 800};
};

// The toolkit's global state for one process: the skin, the theme's fonts, colours and classes,
// the optional string table, the image cache, and the windows handed to it. Created and used on
// the UI thread only: the thread that creates it is its UI thread, and its windows and it check
// in Debug builds that they are called there (ui_thread()). Nothing here is process-global: the
// application owns one Toolkit and passes it to its windows.
class Toolkit {
 public:
  Toolkit(std::shared_ptr<SkinSource> skin, ToolkitOptions options = {});
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // Starts the toolkit: root "" (resources come from the skin), theme "themes\\default",
  // language "lang\\zh_CN" or "lang\\en_US" in the installer (the desktop's). Reads the theme's "global.xml" and registers its
  // fonts, colours and classes, then looks for "gdstrings.ini" in the language folder and skips
  // it when there is none. For GTK hosts it also opens the display and, where the options leave
  // them to it, takes the display scale and the text scale from it. False when the global file is
  // missing or invalid or the display cannot be opened; the toolkit is still usable (layouts then
  // fall back to default fonts and lose named colours).
  bool Start(std::string_view root, std::string_view theme, std::string_view language);
  // Destroys the windows handed over with Adopt, drops the decoded images and lets go of the skin.
  void Shutdown();

  const GlobalResources& globals() const { return globals_; }
  const StringTable& strings() const { return strings_; }
  bool has_string_table() const { return hasStringTable_; }
  // "themes/default/": the folder window skin folders are relative to (with its separator).
  const std::string& theme_root() const { return themeRoot_; }
  const std::string& language_root() const { return languageRoot_; }
  // The language folder's own name ("zh_CN" for "lang\\zh_CN"): the language the texts are in.
  const std::string& language() const { return language_; }
  int scale_percent() const { return options_.scalePercent; }
  int text_scale_percent() const { return options_.textScalePercent; }
  int Scale(int logical) const;
  HostKind host_kind() const { return options_.host; }
  const ToolkitOptions& options() const { return options_; }
  // The UI thread, for THREADS_DCHECK_ON at the entry of what must run there.
  const threads::ThreadChecker& ui_thread() const { return uiThread_; }

  // A skin entry by path (normalised here); nothing once shut down.
  std::optional<std::string> ReadFile(std::string_view path);
  // A skin image by full path, decoded once.
  cairo_surface_t* LoadImage(std::string_view path);
  // Skin images by full path that a window is about to draw: with GTK hosts they decode on
  // another thread from here on (creating a GTK window takes long enough to do it); headless
  // hosts decode each when it is first drawn.
  void PrefetchImages(const std::vector<std::string>& paths);
  size_t decoded_image_count() const { return images_ ? images_->decoded_count() : 0; }

  std::unique_ptr<WindowHost> CreateHost(Window& window);

  // Hands a window to the toolkit, which destroys it after it has closed (on the next turn of
  // the UI loop, never inside the window's own event handling) or at Shutdown.
  Window* Adopt(std::unique_ptr<Window> window);
  // Called by a window when it has closed.
  void OnWindowClosed(Window* window);
  // Destroys adopted windows that have closed. Runs by itself on the UI loop; headless tests
  // without a running loop may call it directly.
  void CollectClosedWindows();
  size_t adopted_count() const { return adopted_.size(); }

 private:
  std::shared_ptr<SkinSource> skin_;
  ToolkitOptions options_;
  GlobalResources globals_;
  StringTable strings_;
  bool hasStringTable_ = false;
  std::string themeRoot_;
  std::string languageRoot_;
  std::string language_;
  std::unique_ptr<ImageCache> images_;
  std::vector<std::unique_ptr<Window>> adopted_;
  bool collectScheduled_ = false;
  struct {
    bool scale = false;
    bool text = false;
  } fromDisplay_;  // the scales still to be taken from the display when it is opened
  threads::ThreadChecker uiThread_;
  threads::WeakPtrFactory<Toolkit> weakFactory_{this};  // last: a queued collection finds the toolkit gone
};

}  // namespace toolkit
