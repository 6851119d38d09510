/*
 * Keeps a value inside a range and draws an image over the matching part of the bar. The setters
 * for the value and its limits pass through Normalize, and Fraction and FilledRect rely on the
 * order it establishes.
 */
#include "toolkit/controls/progress.h"

#include <algorithm>
#include <cmath>

#include "toolkit/markup/values.h"

namespace toolkit {

Progress::Progress() { SetHeight(Length::Fixed(12)); }

// The range is put right before the value is clamped to it: with min and max both 50, max becomes
// 51 and a value of 80 becomes 51.
void Progress::Normalize() {
  if (max_ <= min_) max_ = min_ + 1;
  if (!(value_ >= min_)) value_ = min_;  // also catches NaN
  if (value_ > max_) value_ = max_;
}

void Progress::SetValue(double value) {
  const double before = value_;
  value_ = value;
  Normalize();
  // Compared after clamping, so on a 0..100 bar setting 150 and then 200 repaints only once.
  if (value_ != before) Invalidate();
}

void Progress::SetMinValue(int min) {
  min_ = min;
  Normalize();
  Invalidate();
}

void Progress::SetMaxValue(int max) {
  max_ = max;
  Normalize();
  Invalidate();
}

// Relies on Normalize having put max above min. For 20..120 a value of 45 gives 0.25.
double Progress::Fraction() const { return (value_ - min_) / static_cast<double>(max_ - min_); }

Rect Progress::FilledRect() const {
  Rect r = rect();
  if (horizontal_) {
    r.right = r.left + static_cast<int>(std::lround(r.width() * Fraction()));
  } else {
    // A vertical bar fills from the bottom up: 200 high at 0.25, the top edge lies 50 above the
    // bottom.
    r.top = r.bottom - static_cast<int>(std::lround(r.height() * Fraction()));
  }
  return r;
}

bool Progress::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "min") {
    if (auto n = ParseNumber(value)) SetMinValue(*n);
  } else if (name == "max") {
    if (auto n = ParseNumber(value)) SetMaxValue(*n);
  } else if (name == "value") {
    if (auto n = ParseNumber(value)) SetValue(*n);
  } else if (name == "hor") {
    horizontal_ = ParseFlag(value);
    Invalidate();
  } else if (name == "progressimage" || name == "foreimage") {
    progressImage_ = ParseImage(value);
    Invalidate();
  } else {
    return Control::SetAttribute(name, value);
  }
  return true;
}

void Progress::ListPaintImagesWhenShown(std::vector<std::string>& files) const {
  Control::ListPaintImagesWhenShown(files);
  if (!progressImage_.IsEmpty()) files.push_back(progressImage_.file);
}

void Progress::PaintStateImages(cairo_t* cr) {
  Control::PaintStateImages(cr);
  const Rect filled = FilledRect();
  if (filled.IsEmpty()) return;
  DrawImageSpec(cr, progressImage_, filled);
}

}  // namespace toolkit
