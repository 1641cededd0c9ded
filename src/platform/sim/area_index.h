#pragma once
// The scroll areas below one window element, indexed by where they can be,
// for the wheel's hit test (sim/events.h): the deepest area whose frame
// holds a point, the first in the desktop's order among equals, in about
// logarithmic time however many areas the window holds.
//
// An index is built from the trees as they stand and holds until their
// structure or their answers change (treeChanges() in sim/desktop.h); the
// moments at which a frame answer changes by itself do not undo it. Every
// area the index offers is checked against the frame it answers now, so an
// index errs only in how much it offers, never in what it answers.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/geometry.h"
#include "platform/sim/desktop.h"

namespace platform::sim {

class AreaIndex {
public:
    // Building costs about n log n in the elements of the desktop and keeps
    // memory linear in the areas below `root`.
    AreaIndex(const Desktop& desktop, std::uint32_t root);
    ~AreaIndex();
    AreaIndex(AreaIndex&&) noexcept;
    AreaIndex& operator=(AreaIndex&&) noexcept;

    struct Found {
        std::uint32_t area = kNoElement;
        CGRect frame;   // the area's frame now
        // Whether an area that was looked at, before or at the answer,
        // takes its frame from the window list, which changes uncounted.
        bool followsWindowList = false;
    };
    // The deepest area below the root whose frame holds `point` now.
    Found areaAt(const Desktop& desktop, CGPoint point) const;

    // The first moment after `now` at which an area's frame answer may
    // change by itself (a staged answer); the largest value when none.
    Nanoseconds nextFrameChange(Nanoseconds now) const;

private:
    struct Tree;
    // Element ids, deepest first, the desktop's order among equals: an
    // area's rank is its place here.
    std::vector<std::uint32_t> byRank_;
    // Ranks of the areas that are window elements, whose frames follow the
    // window list: checked one by one, in rank order.
    std::vector<std::uint32_t> windowRanks_;
    // By rank, the frame of an area whose frame cannot change while the
    // index holds (one answer of each, not from the window list): checked
    // without asking the desktop again.
    std::vector<std::optional<CGRect>> fixedFrames_;
    std::unique_ptr<Tree> tree_;
    std::vector<Nanoseconds> moments_;   // sorted, each once
};

}  // namespace platform::sim
