#pragma once

#include "toolkit/controls/control.h"

namespace toolkit {

// A bar whose filled part is (value - min) / (max - min) of its length. The value is clamped to
// min..max; a max that is not above min becomes min + 1. bkimage is the track, progressimage is
// stretched over the filled part.
class Progress : public Control {
 public:
  Progress();
  std::string_view type_name() const override { return "Progress"; }

  double value() const { return value_; }
  int min_value() const { return min_; }
  int max_value() const { return max_; }
  bool horizontal() const { return horizontal_; }
  void SetValue(double value);
  void SetMinValue(int min);
  void SetMaxValue(int max);
  // The filled fraction 0..1.
  double Fraction() const;
  // The filled part of the bar in window pixels.
  Rect FilledRect() const;

  bool SetAttribute(std::string_view name, std::string_view value) override;
  void ListPaintImagesWhenShown(std::vector<std::string>& files) const override;

 protected:
  void PaintStateImages(cairo_t* cr) override;

 private:
  void Normalize();

  int min_ = 0;
  int max_ = 100;
  double value_ = 0;
  bool horizontal_ = true;
  ImageSpec progressImage_;
};

}  // namespace toolkit
