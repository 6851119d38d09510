#pragma once

namespace toolkit {

// One side length of a control: a fixed number of pixels, an equal share of what its box has
// left over ("stretch"), or the size of its content ("auto").
struct Length {
  enum class Kind { kFixed, kStretch, kAuto };
  Kind kind = Kind::kAuto;
  int pixels = 0;  // only for kFixed

  static Length Fixed(int px) { return {Kind::kFixed, px}; }
  static Length Stretch() { return {Kind::kStretch, 0}; }
  static Length Auto() { return {Kind::kAuto, 0}; }
  bool IsFixed() const { return kind == Kind::kFixed; }
  bool IsStretch() const { return kind == Kind::kStretch; }
  bool IsAuto() const { return kind == Kind::kAuto; }
  friend bool operator==(const Length&, const Length&) = default;
};

}  // namespace toolkit
