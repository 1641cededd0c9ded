#pragma once
// The scroll engine: which areas of the focused window are outlined, which
// one is primary, whether we work on those areas or on the whole window, and
// the operations that engage, select, scroll, park the pointer and disengage.

#include <memory>
#include <optional>

#include "accessibility/ax_engine.h"
#include "display/display_engine.h"
#include "engine/haze_over_window.h"
#include "engine/settings_values.h"
#include "engine/target_view.h"
#include "engine/the_canvas.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/unique_list.h"

enum class PagroveEngineMode { auto_, manual };

// One outlined area: what was read of it and the view drawn for it.
struct Target {
    AccessibilityElement element;
    std::shared_ptr<TargetView> view;

    // Equal when the elements are equal and the views are the same object.
    friend bool operator==(const Target& a, const Target& b) { return a.element == b.element && a.view == b.view; }
    // The view takes no part: two targets of one area hash alike.
    void hash(platform::Hasher& hasher) const { element.hash(hasher); }
};

template <>
struct std::hash<Target> {
    std::size_t operator()(const Target& t) const noexcept { return t.element.hashValue(); }
};

// The one scroll timer of the program: the timer of the latest scroll key
// press. Invalidated timers stay in it.
extern platform::TimerRef scrollTimer;

// The timer interval of each speed, in seconds.
double scrollTickInterval(ScrollingSpeed speed);

// The engine as the toggle, the key-binding table and the key monitor hold it.
class PagroveEngineProtocol {
public:
    virtual ~PagroveEngineProtocol() = default;

    virtual PagroveEngineMode mode() const = 0;
    virtual void setMode(PagroveEngineMode mode) = 0;
    virtual HazeOverWindow& hazeOverWindow() const = 0;

    virtual void fitCanvasToFocusedWindow() = 0;
    virtual void engage(const UniqueList<AccessibilityElement>& areas, bool makeKey) = 0;
    virtual void engageManual(const AccessibilityElement& window) = 0;
    virtual void disengage() = 0;
    virtual void removeAllTargets() = 0;

    virtual void selectPreviousArea() = 0;
    virtual void selectNextArea() = 0;
    virtual void selectFirstArea() = 0;
    virtual void selectLastArea() = 0;
    virtual void selectFirstOrMiddleArea() = 0;
    virtual void selectLastOrMiddleArea() = 0;
    virtual void selectMiddleArea() = 0;

    virtual void scrollDown(bool isKeyUp) = 0;
    virtual void scrollUp(bool isKeyUp) = 0;
    virtual void scrollDownFast(bool isKeyUp) = 0;
    virtual void scrollUpFast(bool isKeyUp) = 0;
    virtual void scrollToBottom(bool isKeyUp) = 0;
    virtual void scrollToTop(bool isKeyUp) = 0;
    virtual void scrollLeft(bool isKeyUp) = 0;
    virtual void scrollRight(bool isKeyUp) = 0;
    virtual void scrollToLeftEdge(bool isKeyUp) = 0;
    virtual void scrollToRightEdge(bool isKeyUp) = 0;

    virtual void moveMouseToSpot1() = 0;
    virtual void moveMouseToSpot2() = 0;
    virtual void moveMouseToSpot3() = 0;
    virtual void moveMouseToSpot4() = 0;
    virtual void moveMouseToSpot5() = 0;
    virtual void moveMouseToSpot6() = 0;
    virtual void moveMouseToSpot7() = 0;
    virtual void moveMouseToSpot8() = 0;
    virtual void moveMouseToSpot9() = 0;
};

class PagroveEngine : public PagroveEngineProtocol {
public:
    PagroveEngine(std::shared_ptr<DisplayEngineProtocol> displayEngine, std::shared_ptr<TheCanvasProtocol> canvas);

    PagroveEngineMode mode() const override { return mode_; }
    void setMode(PagroveEngineMode mode) override { mode_ = mode; }
    HazeOverWindow& hazeOverWindow() const override { return *hazeOverWindow_; }

    void fitCanvasToFocusedWindow() override;
    void engage(const UniqueList<AccessibilityElement>& areas, bool makeKey) override;
    void engageManual(const AccessibilityElement& window) override;
    void disengage() override;
    void removeAllTargets() override;

    void selectPreviousArea() override;
    void selectNextArea() override;
    void selectFirstArea() override;
    void selectLastArea() override;
    void selectFirstOrMiddleArea() override;
    void selectLastOrMiddleArea() override;
    void selectMiddleArea() override;

    void scrollDown(bool isKeyUp) override { scroll(isKeyUp, -1, 0); }
    void scrollUp(bool isKeyUp) override { scroll(isKeyUp, 1, 0); }
    void scrollDownFast(bool isKeyUp) override { scroll(isKeyUp, -5, 0); }
    void scrollUpFast(bool isKeyUp) override { scroll(isKeyUp, 5, 0); }
    // The limits of a signed 16-bit number: 32767 up and left, -32768 down and right.
    void scrollToBottom(bool isKeyUp) override { scroll(isKeyUp, -32768, 0); }
    void scrollToTop(bool isKeyUp) override { scroll(isKeyUp, 32767, 0); }
    void scrollLeft(bool isKeyUp) override { scroll(isKeyUp, 0, 1); }
    void scrollRight(bool isKeyUp) override { scroll(isKeyUp, 0, -1); }
    void scrollToLeftEdge(bool isKeyUp) override { scroll(isKeyUp, 0, 32767); }
    void scrollToRightEdge(bool isKeyUp) override { scroll(isKeyUp, 0, -32768); }

    void moveMouseToSpot1() override;
    void moveMouseToSpot2() override;
    void moveMouseToSpot3() override;
    void moveMouseToSpot4() override;
    void moveMouseToSpot5() override;
    void moveMouseToSpot6() override;
    void moveMouseToSpot7() override;
    void moveMouseToSpot8() override;
    void moveMouseToSpot9() override;

    const UniqueList<Target>& targets() const { return targets_; }
    const std::optional<Target>& primaryTarget() const { return primaryTarget_; }
    const AXEngine3& axEngine() const { return axEngine_; }
    const DisplayEngineProtocol& displayEngine() const { return *displayEngine_; }
    TheCanvasProtocol& canvas() const { return *canvas_; }

    platform::BoolSetting allowCyclingThroughAreas{"allowCyclingThroughAreas", false};
    platform::BoolSetting toggleHazeOverWindow{"toggleHazeOverWindow", true};
    platform::EnumSetting<ScrollingSpeed> scrollingSpeedSetting{"scrollingSpeed", ScrollingSpeed::default_};

private:
    void scroll(bool isKeyUp, std::int32_t wheel1, std::int32_t wheel2);
    // Makes `next` the primary area and puts the pointer on its centre.
    void select(const Target& next);
    // Where the primary area stands among the targets.
    std::optional<std::size_t> primaryPosition() const;
    // Puts the pointer on a spot given relative to the first target.
    void moveMouseToSpot(platform::CGPoint (*spot)(const AccessibilityElement&));

    PagroveEngineMode mode_ = PagroveEngineMode::auto_;
    UniqueList<Target> targets_;
    std::optional<Target> primaryTarget_;
    AXEngine3 axEngine_;
    std::shared_ptr<DisplayEngineProtocol> displayEngine_;
    std::shared_ptr<TheCanvasProtocol> canvas_;
    std::shared_ptr<HazeOverWindow> hazeOverWindow_;
};
