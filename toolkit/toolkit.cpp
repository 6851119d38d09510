/*
 * Ties a skin, its scales, an image cache and a set of windows together on one thread. Start
 * settles the scales, then turns root, theme and language into folder prefixes and loads the
 * global file and string table through ReadFile. A closing window only queues an idle callback in
 * OnWindowClosed; CollectClosedWindows destroys it later, outside the window's own call stack.
 * Shutdown goes from user to used: windows, images, skin.
 */
#include "toolkit/toolkit.h"

#include <glib.h>

#include <algorithm>

#include "platform/folder_path.h"
#include "threads/task.h"
#include "toolkit/paint/image_painter.h"
#include "toolkit/skin/skin_path.h"
#include "toolkit/window/gtk_host.h"
#include "toolkit/window/headless_host.h"
#include "toolkit/window/window.h"

namespace toolkit {

namespace {

// Runs `task` on the UI loop (GLib's default context) once nothing more urgent waits. Not a
// framework task: toolkit hosts run on a bare GLib loop too (tests and tools).
void RunWhenIdle(threads::Task task) {
  // GLib owns the heap copy: the destroy notify frees it after the single run, and also when the
  // source is removed without having run.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<threads::Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new threads::Task(std::move(task)), [](gpointer data) { delete static_cast<threads::Task*>(data); });
}

}  // namespace

Toolkit::Toolkit(std::shared_ptr<SkinSource> skin, ToolkitOptions options)
    : skin_(std::move(skin)), options_(options) {
  // Hosts without a display, and GTK hosts until Start has asked the display.
  fromDisplay_ = {options_.scalePercent <= 0, options_.textScalePercent <= 0};
  // fromDisplay_ had to be filled first: once the default is in place, Start could not tell a
  // requested 100 from an unset scale.
  if (options_.scalePercent <= 0) options_.scalePercent = 100;
  if (options_.textScalePercent <= 0) options_.textScalePercent = 100;
  if (skin_) images_ = std::make_unique<ImageCache>(*skin_);
}

Toolkit::~Toolkit() {
  THREADS_DCHECK_ON(uiThread_);
  Shutdown();
}

bool Toolkit::Start(std::string_view root, std::string_view theme, std::string_view language) {
  THREADS_DCHECK_ON(uiThread_);
  bool ok = true;
  if (options_.host == HostKind::kGtk) {
    if (InitGtk()) {
      if (images_) images_->SetDisplayImages(&NewDisplayImage);
      const DisplayScale display = QueryDisplayScale();
      if (fromDisplay_.scale) options_.scalePercent = display.scalePercent;
      if (fromDisplay_.text) options_.textScalePercent = display.textScalePercent;
    } else {
      ok = false;
    }
  }
  // A trailing separator is added to the root, so "" stays the skin's top and "x" becomes "x/".
  std::string rootFolder = NormalizeSkinPath(root);
  platform::AddTrailingSlash(rootFolder, platform::EmptyFolder::kStaysEmpty);
  themeRoot_ = JoinSkinPath(rootFolder, theme);
  // File names are appended directly below; without the separator the theme would look for
  // "themes/defaultglobal.xml".
  platform::AddTrailingSlash(themeRoot_, platform::EmptyFolder::kStaysEmpty);
  languageRoot_ = JoinSkinPath(rootFolder, language);
  platform::AddTrailingSlash(languageRoot_, platform::EmptyFolder::kStaysEmpty);
  std::string languageFolder = NormalizeSkinPath(language);
  while (languageFolder.ends_with('/')) languageFolder.pop_back();
  // With no "/" in the name, find_last_of gives npos and npos + 1 wraps to 0, so a plain "zh_CN"
  // is kept whole.
  language_ = languageFolder.substr(languageFolder.find_last_of('/') + 1);

  const auto global = ReadFile(themeRoot_ + "global.xml");
  if (!global || !globals_.LoadFromXml(*global)) ok = false;
  if (const auto table = ReadFile(languageRoot_ + "gdstrings.ini")) {
    strings_.LoadFromIni(*table);
    hasStringTable_ = true;
  }
  return ok;
}

void Toolkit::Shutdown() {
  THREADS_DCHECK_ON(uiThread_);
  // Windows first: they may still draw with the images and read the skin while closing.
  std::vector<std::unique_ptr<Window>> windows = std::move(adopted_);
  // adopted_ is already empty here, so a window that reports its closing while being destroyed is
  // not found by OnWindowClosed and queues no collection.
  windows.clear();
  if (images_) images_->Clear();
  images_.reset();
  skin_.reset();
}

// Halves round away from zero: at 125 percent, 10 becomes 13 and -10 becomes -13.
int Toolkit::Scale(int logical) const { return ScaleValue(logical, options_.scalePercent); }

std::optional<std::string> Toolkit::ReadFile(std::string_view path) {
  if (!skin_) return std::nullopt;
  return skin_->Read(NormalizeSkinPath(path));
}

cairo_surface_t* Toolkit::LoadImage(std::string_view path) {
  THREADS_DCHECK_ON(uiThread_);
  return images_ ? images_->Get(path) : nullptr;
}

void Toolkit::PrefetchImages(const std::vector<std::string>& paths) {
  THREADS_DCHECK_ON(uiThread_);
  if (images_ && options_.host == HostKind::kGtk) images_->Prefetch(paths);
}

std::unique_ptr<WindowHost> Toolkit::CreateHost(Window& window) {
  if (options_.host == HostKind::kGtk) return std::make_unique<GtkHost>(window);
  return std::make_unique<HeadlessHost>(window, options_.headlessWorkArea);
}

Window* Toolkit::Adopt(std::unique_ptr<Window> window) {
  THREADS_DCHECK_ON(uiThread_);
  Window* raw = window.get();
  if (raw == nullptr) return nullptr;
  adopted_.push_back(std::move(window));
  // A window that closed before it was adopted was not in adopted_ when it reported, so its
  // collection is queued now.
  if (raw->closed()) OnWindowClosed(raw);
  return raw;
}

void Toolkit::OnWindowClosed(Window* window) {
  THREADS_DCHECK_ON(uiThread_);
  const bool adopted = std::any_of(adopted_.begin(), adopted_.end(), [&](const auto& w) { return w.get() == window; });
  // Windows closing before the idle callback runs share one collection.
  if (!adopted || collectScheduled_) return;
  collectScheduled_ = true;
  RunWhenIdle(threads::BindWeak(weakFactory_.GetWeakPtr(), &Toolkit::CollectClosedWindows));
}

void Toolkit::CollectClosedWindows() {
  THREADS_DCHECK_ON(uiThread_);
  collectScheduled_ = false;
  std::vector<std::unique_ptr<Window>> closed;
  for (auto it = adopted_.begin(); it != adopted_.end();) {
    if ((*it)->closed()) {
      closed.push_back(std::move(*it));
      it = adopted_.erase(it);
    } else {
      ++it;
    }
  }
  // Destroyed only after the loop, because a window's destructor may call back into the toolkit
  // and change adopted_ under the iterator.
  closed.clear();
}

}  // namespace toolkit
