/*
 * Keeps a scroll offset between 0 and content length minus view length, and converts it to a thumb
 * position and back. The host sets the track and lengths through SetGeometry, then passes on
 * presses, moves and releases. A fade is held as a start time and a starting opacity, and the
 * current opacity is computed from these when needed, so no timer runs here and Paint's result
 * tells the host to draw again.
 */
#include "toolkit/controls/scroll_bar.h"

#include <algorithm>

#include "toolkit/markup/values.h"
#include "toolkit/paint/image_painter.h"

namespace toolkit {

void VScrollBar::ApplyAttributes(const AttributeList& attributes) {
  const int scale = owner_ ? owner_->scale_percent() : 100;
  for (const auto& [name, value] : attributes) {
    if (name == "width") width_ = ScaleValue(ParseNumber(value).value_or(14), scale);
    else if (name == "thumbnormalimage") thumbNormal_ = ParseImage(value);
    else if (name == "thumbhotimage") thumbHot_ = ParseImage(value);
    else if (name == "thumbpushedimage") thumbPushed_ = ParseImage(value);
    else if (name == "bknormalimage") bkNormal_ = ParseImage(value);
    else if (name == "bkhotimage") bkHot_ = ParseImage(value);
    else if (name == "fadealpha") fadeAlpha_ = ParseFlag(value);
  }
}

void VScrollBar::SetGeometry(const Rect& track, int contentLength, int viewLength) {
  track_ = track;
  content_ = std::max(0, contentLength);
  view_ = std::max(0, viewLength);
  // Applying the offset again keeps it valid when the content shrinks: view 200 and offset 300
  // with content now 400 gives 200.
  SetOffset(offset_);
}

bool VScrollBar::SetOffset(int offset) {
  const int clamped = std::clamp(offset, 0, std::max(0, content_ - view_));
  if (clamped == offset_) return false;
  offset_ = clamped;
  return true;
}

Rect VScrollBar::ThumbRect() const {
  if (!IsNeeded()) return {};
  const int trackLength = track_.height();
  const int minThumb = std::min(trackLength, ScaleValue(20, owner_ ? owner_->scale_percent() : 100));
  // Track 200, view 200 and content 800 give a thumb of 50; offset 300 of the range 600 then puts
  // it 75 below the track's top. Long content would make the thumb tiny, hence the scaled minimum,
  // itself limited to the track. The wide type keeps the products from overflowing.
  const int thumb = std::max(minThumb, static_cast<int>(static_cast<long long>(trackLength) * view_ / content_));
  const int range = content_ - view_;
  const int top = track_.top + static_cast<int>(static_cast<long long>(trackLength - thumb) * offset_ / range);
  return {track_.left, top, track_.right, top + thumb};
}

int VScrollBar::OpacityToward(bool wanted, Clock::time_point now) const {
  const int target = wanted ? 255 : 0;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - fadeStart_);
  // A finished fade, or a time before its start, gives the target directly; halfway from 0 to 255
  // the line below gives 127.
  if (elapsed >= kFadeTime || elapsed.count() < 0) return target;
  return fadeFrom_ + static_cast<int>((target - fadeFrom_) * elapsed.count() / kFadeTime.count());
}

void VScrollBar::Refade(bool wasWanted, Clock::time_point now) {
  if (wasWanted == ThumbWanted()) return;
  // Callers read ThumbWanted before changing state and pass it here. The opacity reached under the
  // old target becomes the new start, so a fade reversed midway does not jump. It must be computed
  // before fadeStart_ is overwritten.
  fadeFrom_ = OpacityToward(wasWanted, now);
  fadeStart_ = now;
}

void VScrollBar::SetHostHot(bool hot, Clock::time_point now) {
  const bool was = ThumbWanted();
  hostHot_ = hot;
  Refade(was, now);
}

int VScrollBar::ThumbOpacity(Clock::time_point now) const {
  return fadeAlpha_ ? OpacityToward(ThumbWanted(), now) : 255;
}

bool VScrollBar::OnPress(Point p) {
  if (!IsNeeded() || !track_.Contains(p)) return false;
  const Rect thumb = ThumbRect();
  if (thumb.Contains(p)) {
    const bool was = ThumbWanted();
    dragging_ = true;
    Refade(was, Clock::now());
    dragStartY_ = p.y;
    dragStartOffset_ = offset_;
    return true;
  }
  // A press on the track pages towards the press.
  SetOffset(p.y < thumb.top ? offset_ - view_ : offset_ + view_);
  // The press is used even if the offset was already at its end.
  return true;
}

bool VScrollBar::OnDrag(Point p) {
  if (!dragging_) return false;
  const int travel = track_.height() - ThumbRect().height();
  if (travel <= 0) return false;
  // The reverse of ThumbRect: with travel 150 and range 600, 15 pixels scroll by 60. Measuring
  // from the press, not the last move, keeps rounding errors from adding up.
  const long long delta = static_cast<long long>(p.y - dragStartY_) * (content_ - view_) / travel;
  return SetOffset(dragStartOffset_ + static_cast<int>(delta));
}

void VScrollBar::OnRelease() {
  const bool was = ThumbWanted();
  dragging_ = false;
  Refade(was, Clock::now());
}

bool VScrollBar::Paint(cairo_t* cr, Clock::time_point now) {
  if (!IsNeeded() || owner_ == nullptr) return false;
  const int scale = owner_->scale_percent();
  const ImageSpec& bk = (hot_ || dragging_) && !bkHot_.IsEmpty() ? bkHot_ : bkNormal_;
  if (!bk.IsEmpty()) DrawImage(cr, owner_->LoadImage(bk.file), bk, track_, scale);
  const ImageSpec* thumb = &thumbNormal_;
  if (dragging_ && !thumbPushed_.IsEmpty()) thumb = &thumbPushed_;
  else if ((hot_ || dragging_) && !thumbHot_.IsEmpty()) thumb = &thumbHot_;
  const int opacity = ThumbOpacity(now);
  if (!thumb->IsEmpty() && opacity > 0) {
    ImageSpec faded = *thumb;
    faded.fade = faded.fade * opacity / 255;
    DrawImage(cr, owner_->LoadImage(faded.file), faded, ThumbRect(), scale);
  }
  // True until the opacity reaches its target; the host then invalidates the track, which brings
  // the next frame.
  return fadeAlpha_ && opacity != (ThumbWanted() ? 255 : 0);
}

}  // namespace toolkit
