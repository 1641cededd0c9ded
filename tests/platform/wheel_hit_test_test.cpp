// The wheel's hit test against a plain search: the deepest scroll area
// below the window under the point whose frame holds it (left and top edges
// in, right and bottom out), the first in the desktop's order among areas
// of one depth. Random windows with odd frames (not numbers, infinite, huge,
// turned around, empty), frames that change at a moment or after a write,
// loops in the trees, and changes between the questions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/desktop_builder.h"
#include "platform/sim/events.h"

namespace platform {
namespace {

using testing::addApp;
using testing::addWindow;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The plain search: every element, its depth by walking up to the window's
// element (a walk that loops or leaves the desktop finds nothing).
std::uint32_t plainSearch(const sim::Desktop& d, CGPoint p) {
    std::optional<std::size_t> window;
    for (std::size_t i = 0; i < d.windows.size() && !window; ++i) {
        const sim::Window& w = d.windows[i];
        if (w.onScreen && !w.ignoresMouseEvents && w.alpha > 0 && p.x >= CGRectGetMinX(w.bounds) &&
            p.x < CGRectGetMaxX(w.bounds) && p.y >= CGRectGetMinY(w.bounds) && p.y < CGRectGetMaxY(w.bounds))
            window = i;
    }
    if (!window) return sim::kNoElement;
    const std::uint32_t root = d.windows[*window].element;
    std::uint32_t best = sim::kNoElement;
    std::size_t bestDepth = 0;
    for (std::uint32_t id = 0; id < d.elements.size(); ++id) {
        const sim::Element& e = d.elements[id];
        if (e.role != "AXScrollArea") continue;
        std::optional<std::size_t> depth;
        std::uint32_t at = id;
        for (std::size_t steps = 0; steps <= d.elements.size(); ++steps) {
            if (at == root) {
                depth = steps;
                break;
            }
            const std::uint32_t parent = d.elements[at].parent;
            if (parent >= d.elements.size()) break;
            at = parent;
        }
        if (!depth) continue;
        const auto frame = sim::elementFrame(d, e);
        if (!frame) continue;
        const bool holds = p.x >= CGRectGetMinX(*frame) && p.x < CGRectGetMaxX(*frame) &&
                           p.y >= CGRectGetMinY(*frame) && p.y < CGRectGetMaxY(*frame);
        if (holds && (best == sim::kNoElement || *depth > bestDepth)) {
            best = id;
            bestDepth = *depth;
        }
    }
    return best;
}

class RandomDesktop {
public:
    explicit RandomDesktop(unsigned seed) : random_(seed) {}

    double coordinate() {
        switch (pick(15)) {
            case 0: return kNaN;
            case 1: return kInf;
            case 2: return -kInf;
            case 3: return 1e300;
            case 4: return -1e300;
            case 5: return 3e150;   // past what an index may keep exactly
            case 6: return -1;
            default: return static_cast<double>(pick(12)) * 10 - 20;
        }
    }
    double length() {
        switch (pick(13)) {
            case 0: return kNaN;
            case 1: return kInf;
            case 2: return -kInf;
            case 3: return 1e300;
            case 4: return 0;
            case 5: return -static_cast<double>(pick(6)) * 10;   // turned around
            case 6: return -1e20;   // turned around, its far edge rounded past the origin
            default: return static_cast<double>(pick(8)) * 10;
        }
    }
    sim::Answer position() {
        if (pick(10) == 0) return {kAXErrorCannotComplete, std::nullopt};
        if (pick(20) == 0) return {kAXErrorSuccess, std::nullopt};
        if (pick(20) == 0) return {kAXErrorSuccess, AXValue(CGSize{1, 1})};   // not a point
        return {kAXErrorSuccess, AXValue(CGPoint{coordinate(), coordinate()})};
    }
    sim::Answer size() {
        if (pick(10) == 0) return {kAXErrorNoValue, std::nullopt};
        return {kAXErrorSuccess, AXValue(CGSize{length(), length()})};
    }
    // Gives an element its frame one of the ways a desktop can: none, as a
    // desktop file gives it, as attributes, or as attributes that change at
    // a moment or after a write.
    void frame(sim::Element& e) {
        switch (pick(6)) {
            case 0: return;
            case 1: e.frame = CGRect(coordinate(), coordinate(), length(), length()); return;
            default: break;
        }
        e.set(sim::attrs::position, position());
        e.set(sim::attrs::size, size());
        for (sim::AttrId a : {sim::attrs::position, sim::attrs::size}) {
            if (pick(3) != 0) continue;
            sim::Stage stage;
            if (pick(2) == 0) {
                stage.from = secondsToNanoseconds(1 + pick(3));
            } else {
                stage.writesOf = sim::attr("AXValue");
                stage.writes = 1;
            }
            stage.answer = a == sim::attrs::position ? position() : size();
            e.ensure(a).stages.push_back(stage);
        }
        if (pick(2) == 0) e.ensure(sim::attrs::position).settable = true;
    }
    std::uint32_t addElement(sim::Desktop& d, const std::vector<std::uint32_t>& parents) {
        const std::uint32_t parent = parents[pick(static_cast<int>(parents.size()))];
        const std::uint32_t id = d.addElement(100, pick(3) == 0 ? "AXGroup" : "AXScrollArea", parent);
        frame(d.element(id));
        return id;
    }
    CGPoint point(const sim::Desktop& d) {
        // Mostly on the edges of frames, where the rule for edges decides.
        if (pick(4) == 0) return CGPoint{coordinate(), coordinate()};
        const sim::Element& e = d.elements[1 + pick(static_cast<int>(d.elements.size()) - 1)];
        const auto f = sim::elementFrame(d, e);
        if (!f) return CGPoint{static_cast<double>(pick(120)) - 20, static_cast<double>(pick(120)) - 20};
        const double xs[] = {f->origin.x, f->origin.x + f->size.width, f->origin.x + f->size.width / 2,
                             CGRectGetMaxX(*f) - 0.5};
        const double ys[] = {f->origin.y, f->origin.y + f->size.height, f->origin.y + f->size.height / 2,
                             CGRectGetMaxY(*f) - 0.5};
        return CGPoint{xs[pick(4)], ys[pick(4)]};
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
};

TEST(WheelHitTest, FindsWhatAPlainSearchFindsOnRandomWindows) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        RandomDesktop r(seed);
        sim::Desktop& d = testing::freshDesktop();
        addApp(d, 100, "com.example.random");
        const std::uint32_t number = addWindow(d, 100, 0, CGRect(-1e301, -1e301, kInf, kInf));
        std::vector<std::uint32_t> parents{testing::windowElement(d, number)};
        // Sometimes the window's element is itself a scroll area, whose
        // frame is the window's.
        if (r.pick(4) == 0) d.element(parents[0]).role = "AXScrollArea";
        const int count = 5 + r.pick(60);
        for (int i = 0; i < count; ++i) parents.push_back(r.addElement(d, parents));
        // A loop, and a parent that is not there.
        if (r.pick(3) == 0) {
            const std::uint32_t a = d.addElement(100, "AXScrollArea", 0), b = d.addElement(100, "AXScrollArea", a);
            d.element(a).parent = b;
            r.frame(d.element(a));
            r.frame(d.element(b));
            d.addElement(100, "AXScrollArea", 0xfffffff0u);
            sim::noteTreeStructureChange();
        }

        const auto check = [&](const std::string& when) {
            for (int i = 0; i < 40; ++i) {
                const CGPoint p = r.point(d);
                ASSERT_EQ(sim::scrollAreaAt(d, p), plainSearch(d, p))
                    << "seed " << seed << ", " << when << ", at (" << p.x << ", " << p.y << ")";
            }
        };
        check("as built");
        // Changes the index must see: time passing stages, writes, new
        // elements, a window moved (uncounted) and its element's frame with it.
        RunLoop::main().advance(2);
        check("after 2 s");
        for (std::uint32_t id = 1; id < d.elements.size(); ++id) {
            if (r.pick(4) != 0 || d.elements[id].pid != 100) continue;
            d.write(d.handle(id), sim::attr("AXValue"), AXValue(1.0));
            d.write(d.handle(id), sim::attrs::position, AXValue(CGPoint{r.coordinate(), r.coordinate()}));
        }
        check("after writes");
        for (int i = 0; i < 5; ++i) parents.push_back(r.addElement(d, parents));
        d.element(parents[1 + r.pick(static_cast<int>(parents.size()) - 1)]).parent = parents[0];
        sim::noteTreeStructureChange();
        check("after new elements");
        d.windows[0].bounds = CGRect(0, 0, 50, 50);
        check("after the window moved");
        RunLoop::main().advance(5);
        check("after 7 s");
    }
}

// The pointer moving over one window: a large area holding a row of small
// ones, deeper, and a wheel after each move. Each wheel reaches the deepest
// area where the pointer is now, whether it moved within an area, onto a
// deeper one, just past one's edge, or back.
TEST(WheelHitTest, AWheelAfterEachMoveReachesTheAreaNowUnderThePointer) {
    sim::Desktop& d = testing::freshDesktop();
    addApp(d, 100, "com.example.reader");
    const std::uint32_t window = testing::windowElement(d, addWindow(d, 100, 0, CGRect(0, 0, 800, 600)));
    const std::uint32_t page = testing::addScrollArea(d, window, CGRect(0, 0, 800, 600), CGSize{800, 6000});
    const std::uint32_t row = d.addElement(100, "AXGroup", page);
    std::vector<std::uint32_t> small;   // at x = 10, 110, ... 510; y 10 to 60; 50 wide
    for (int i = 0; i < 6; ++i)
        small.push_back(testing::addScrollArea(d, row, CGRect(10 + 100 * i, 10, 50, 50), CGSize{50, 500}));
    const struct {
        CGPoint to;
        std::uint32_t reached;
    } moves[] = {
        {{400, 300}, page},     {{410, 310}, page},     {{15, 15}, small[0]},  {{59.5, 59.5}, small[0]},
        {{60, 30}, page},       {{30, 60}, page},       {{515, 15}, small[5]}, {{515, 9.5}, page},
        {{410, 59}, small[4]},  {{410, 300}, page},     {{10, 10}, small[0]},  {{799, 599}, page},
        {{800, 300}, sim::kNoElement},  {{15, 15}, small[0]},
    };
    auto wheel = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, -1, 0, 0);
    for (const auto& m : moves) {
        auto move = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, m.to, kCGMouseButtonLeft);
        CGEventPost(kCGHIDEventTap, *move);
        CGEventPost(kCGHIDEventTap, *wheel);
        EXPECT_EQ(d.postedEvents.back().scrolled, m.reached) << "at (" << m.to.x << ", " << m.to.y << ")";
    }
}

// The wheel scrolls within the frame the area answers at that moment: a
// frame that changes later, without any other change, is seen by the next
// wheel although the pointer has not moved.
TEST(WheelHitTest, AHeldWheelSeesTheFrameOfTheMoment) {
    sim::Desktop& d = testing::freshDesktop();
    addApp(d, 100, "com.example.reader");
    const std::uint32_t number = addWindow(d, 100, 0, CGRect(0, 0, 800, 600));
    const std::uint32_t list =
        testing::addScrollArea(d, testing::windowElement(d, number), CGRect(10, 10, 400, 300), CGSize{400, 1000});
    d.element(list).ensure(sim::attrs::size).stages.push_back(
        sim::Stage{secondsToNanoseconds(1), std::nullopt, 0, sim::Answer{kAXErrorSuccess, AXValue(CGSize{400, 900})}});
    auto move = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{20, 20}, kCGMouseButtonLeft);
    auto wheel = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, -32767, 0, 0);
    CGEventPost(kCGHIDEventTap, *move);
    CGEventPost(kCGHIDEventTap, *wheel);
    EXPECT_EQ(d.element(list).contentOffset.y, 700);   // 1000 of content, 300 shown
    RunLoop::main().advance(1);
    CGEventPost(kCGHIDEventTap, *wheel);
    EXPECT_EQ(d.element(list).contentOffset.y, 100);   // now 900 shown
    d.write(d.handle(list), sim::attrs::size, AXValue(CGSize{400, 200}));   // refused: not settable
    d.element(list).ensure(sim::attrs::size).settable = true;
    d.write(d.handle(list), sim::attrs::size, AXValue(CGSize{400, 200}));
    CGEventPost(kCGHIDEventTap, *wheel);
    EXPECT_EQ(d.element(list).contentOffset.y, 800);   // now 200 shown
}

}  // namespace
}  // namespace platform
