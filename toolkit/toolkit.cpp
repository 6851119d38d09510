/*
 * Loads the theme and strings of a skin, serves its files and images, and destroys adopted windows
 * once they have closed. Start fills in the display's scales and the folder roots, then reads the
 * tables through ReadFile. A closed window is not deleted on the spot: OnWindowClosed queues an
 * idle callback that sweeps adopted_ through CollectClosedWindows. Shutdown releases windows,
 * images and skin in that order, after which file and image lookups come back empty.
 */
#include "toolkit/toolkit.h"

#include <glib.h>

#include <algorithm>

#include "platform/folder_path.h"
#include "toolkit/paint/image_painter.h"
#include "toolkit/skin/skin_path.h"
#include "toolkit/window/gtk_host.h"
#include "toolkit/window/headless_host.h"
#include "toolkit/window/window.h"

namespace toolkit {

Toolkit::Toolkit(std::shared_ptr<SkinSource> skin, ToolkitOptions options)
    : skin_(std::move(skin)), options_(options), self_(std::make_shared<Toolkit*>(this)) {
  // Hosts without a display, and GTK hosts until Start has asked the display.
  fromDisplay_ = {options_.scalePercent <= 0, options_.textScalePercent <= 0};
  // fromDisplay_ has to be filled first: from here on an unset 0 and a caller's explicit 100 look
  // the same.
  if (options_.scalePercent <= 0) options_.scalePercent = 100;
  if (options_.textScalePercent <= 0) options_.textScalePercent = 100;
  if (skin_) images_ = std::make_unique<ImageCache>(*skin_);
}

// Nulling *self_ first turns a collection that is still queued into a no-op.
Toolkit::~Toolkit() {
  *self_ = nullptr;
  Shutdown();
}

bool Toolkit::Start(std::string_view root, std::string_view theme, std::string_view language) {
  bool ok = true;
  if (options_.host == HostKind::kGtk) {
    if (InitGtk()) {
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
  platform::AddTrailingSlash(themeRoot_, platform::EmptyFolder::kStaysEmpty);
  languageRoot_ = JoinSkinPath(rootFolder, language);
  platform::AddTrailingSlash(languageRoot_, platform::EmptyFolder::kStaysEmpty);

  const auto global = ReadFile(themeRoot_ + "global.xml");
  if (!global || !globals_.LoadFromXml(*global)) ok = false;
  if (const auto table = ReadFile(languageRoot_ + "gdstrings.ini")) {
    strings_.LoadFromIni(*table);
    hasStringTable_ = true;
  }
  return ok;
}

void Toolkit::Shutdown() {
  // Windows first: they may still draw with the images and read the skin while closing.
  std::vector<std::unique_ptr<Window>> windows = std::move(adopted_);
  // adopted_ is already empty here, so a window that reports its closing while being destroyed
  // queues nothing.
  windows.clear();
  if (images_) images_->Clear();
  images_.reset();
  skin_.reset();
}

int Toolkit::Scale(int logical) const { return ScaleValue(logical, options_.scalePercent); }

std::optional<std::string> Toolkit::ReadFile(std::string_view path) {
  if (!skin_) return std::nullopt;
  return skin_->Read(NormalizeSkinPath(path));
}

cairo_surface_t* Toolkit::LoadImage(std::string_view path) { return images_ ? images_->Get(path) : nullptr; }

void Toolkit::PrefetchImages(const std::vector<std::string>& paths) {
  if (images_ && options_.host == HostKind::kGtk) images_->Prefetch(paths);
}

std::unique_ptr<WindowHost> Toolkit::CreateHost(Window& window) {
  if (options_.host == HostKind::kGtk) return std::make_unique<GtkHost>(window);
  return std::make_unique<HeadlessHost>(window, options_.headlessWorkArea);
}

Window* Toolkit::Adopt(std::unique_ptr<Window> window) {
  Window* raw = window.get();
  if (raw == nullptr) return nullptr;
  adopted_.push_back(std::move(window));
  // A close reported before the window was in adopted_ would have been ignored, so it is repeated
  // here.
  if (raw->closed()) OnWindowClosed(raw);
  return raw;
}

void Toolkit::OnWindowClosed(Window* window) {
  const bool adopted = std::any_of(adopted_.begin(), adopted_.end(), [&](const auto& w) { return w.get() == window; });
  if (!adopted || collectScheduled_) return;
  collectScheduled_ = true;
  // One queued sweep serves every window that closes before it runs. The idle source owns this
  // weak pointer and frees it through its destroy function.
  auto* weak = new std::weak_ptr<Toolkit*>(self_);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        if (auto self = static_cast<std::weak_ptr<Toolkit*>*>(data)->lock(); self && *self) {
          (*self)->CollectClosedWindows();
        }
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<Toolkit*>*>(data); });
}

void Toolkit::CollectClosedWindows() {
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
  // Destroyed only after the loop, because a destructor that reaches Adopt or OnWindowClosed must
  // not meet adopted_ in the middle of an erase.
  closed.clear();
}

}  // namespace toolkit
