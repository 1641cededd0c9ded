#pragma once
// The geometry the display engine hands out. Every value is in the
// bottom-left convention of the window system: origin at the bottom-left
// corner of the primary screen, x to the right, y upwards, in points. So a
// `maxY` is always the y of a top edge.
//
// All of them are plain immutable values: they hold no reference to any
// platform object and can be copied and cached freely.

#include <cstdint>
#include <optional>
#include <ostream>

#include "platform/appkit/screen.h"
#include "platform/geometry.h"

// Something focused that has a top-left corner: a window or a single point.
class FocusedObject {
public:
    virtual ~FocusedObject() = default;
    virtual double minX() const = 0;
    virtual double maxY() const = 0;

protected:
    FocusedObject() = default;
    FocusedObject(const FocusedObject&) = default;
    FocusedObject& operator=(const FocusedObject&) = default;
};

// A single point; the three kinds below are distinct types so that a caret
// cannot be handed on where a pointer location is meant.
class FocusedPoint : public FocusedObject {
public:
    FocusedPoint(double minX, double maxY) : minX_(minX), maxY_(maxY) {}
    double minX() const override { return minX_; }
    double maxY() const override { return maxY_; }

private:
    double minX_;
    double maxY_;
};

// The top-left corner of the bounds of the current text selection.
class FocusedCaret final : public FocusedPoint {
public:
    using FocusedPoint::FocusedPoint;
};

// The top-left corner of the focused element, or of its parent when the
// focused element is a text area.
class FocusedInput final : public FocusedPoint {
public:
    using FocusedPoint::FocusedPoint;
};

// The pointer's location.
class FocusedMouse final : public FocusedPoint {
public:
    using FocusedPoint::FocusedPoint;
};

// Another application's window as the overlay and the dimming panel need it.
class FocusedWindow final : public FocusedObject {
public:
    // `frame` always follows from the four numbers; they are taken as given,
    // so a negative height puts the frame's origin above `maxY`.
    FocusedWindow(std::int64_t number, double minX, double maxY, double width, double height,
                  std::optional<bool> isInFullScreenMode)
        : number_(number),
          minX_(minX),
          maxY_(maxY),
          width_(width),
          height_(height),
          isInFullScreenMode_(isInFullScreenMode),
          frame_(minX, maxY - height, width, height) {}

    // The window-server number, widened without sign (so 4294967295 stays
    // positive), or 0 when the platform would not tell it.
    std::int64_t number() const { return number_; }
    double minX() const override { return minX_; }
    double maxY() const override { return maxY_; }
    double width() const { return width_; }
    double height() const { return height_; }
    // Absent when the window answered without a value: not the same as false.
    const std::optional<bool>& isInFullScreenMode() const { return isInFullScreenMode_; }
    const platform::CGRect& frame() const { return frame_; }

private:
    std::int64_t number_;
    double minX_;
    double maxY_;
    double width_;
    double height_;
    std::optional<bool> isInFullScreenMode_;
    platform::CGRect frame_;
};

// One display.
class Screen {
public:
    // The four numbers are read from the standardised frame; the frame is
    // kept exactly as the platform reports it.
    explicit Screen(const platform::NSScreen& screen);
    Screen(double minX, double minY, double width, double height);

    double minX() const { return minX_; }
    double minY() const { return minY_; }
    double width() const { return width_; }
    double height() const { return height_; }
    const platform::CGRect& frame() const { return frame_; }

    // The four numbers and the frame all equal; a NaN anywhere makes a
    // screen equal to none, itself included.
    friend bool operator==(const Screen& a, const Screen& b);

private:
    double minX_;
    double minY_;
    double width_;
    double height_;
    platform::CGRect frame_;
};

std::ostream& operator<<(std::ostream& os, const Screen& screen);
std::ostream& operator<<(std::ostream& os, const FocusedWindow& window);
