#pragma once
// The scroll areas below one window element, for the wheel's hit test
// (sim/events.h): the deepest area whose frame holds a point, the first in
// the desktop's order among equals.
//
// The areas are ranked deepest first when the index is made, which holds
// until the trees' structure changes (treeChanges() in sim/desktop.h). The
// deepest few are asked first, one by one, as they answer now: most often
// the deepest area holds the pointer, and the answer is then found without
// any search, whatever the answers did meanwhile. Past them, the areas'
// places are indexed, in about logarithmic time however many areas the
// window holds; the places are taken from the answers as they stand and are
// taken again, when next needed, after answers change. The moments at which
// a frame answer changes by itself do not undo them. Every area offered is
// checked against the frame it answers now, so the index errs only in how
// much it offers, never in what it answers.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/geometry.h"
#include "platform/sim/desktop.h"

namespace platform::sim {

class AreaIndex {
public:
    // Making it costs linear time in the elements of the desktop; the places,
    // made at the first search that needs them, about n log n in the areas
    // below `root`, and memory linear in them.
    AreaIndex(const Desktop& desktop, std::uint32_t root);

    struct Found {
        std::uint32_t area = kNoElement;
        CGRect frame;   // the area's frame now
        // Whether an area that was looked at, before or at the answer,
        // takes its frame from the window list, which changes uncounted.
        bool followsWindowList = false;
        // The first moment after the search at which the frame answer of an
        // area it may have looked at can change by itself (a staged
        // answer); the largest value when none.
        Nanoseconds until = 0;
        // Around the point, where the answer stands as long as the trees
        // and the moment do: inside the answer's frame and clear of every
        // area found not to hold the point. Empty when the search could not
        // tell; the point itself may lie on its edge.
        struct Region {
            double left = 0, right = 0, top = 0, bottom = 0;
            bool holds(CGPoint p) const { return left < p.x && p.x < right && top < p.y && p.y < bottom; }
        } around;
    };
    // The deepest area below the root whose frame holds `point` at `now`,
    // the run loop's present moment.
    Found areaAt(const Desktop& desktop, CGPoint point, Nanoseconds now);

    // Answers changed (treeChanges().answers): the places are taken again
    // at the next search that needs them.
    void answersChanged();

private:
    // A box that holds every frame an area can answer (at any moment, after
    // any writes), and the area's rank.
    struct Entry {
        double left, right, top, bottom;
        std::uint32_t rank;
    };
    // A node of the places' tree: the box around what it holds, the lowest
    // rank among them, and its children (nodes, or entries for a leaf).
    struct Node {
        double left, right, top, bottom;
        std::uint32_t lowestRank;
        std::uint32_t first;
        std::uint32_t count;
        bool leaf;
    };

    void takePlaces(const Desktop& desktop);
    // The moments after `now` at which the frames of ranks up to `last` may change by themselves.
    Nanoseconds nextChange(const Desktop& desktop, std::uint32_t last, Nanoseconds now) const;

    // Element ids, deepest first, the desktop's order among equals: an
    // area's rank is its place here.
    std::vector<std::uint32_t> byRank_;
    // Ranks of the areas that are window elements, whose frames follow the
    // window list: never in the tree, checked one by one, in rank order.
    std::vector<std::uint32_t> windowRanks_;

    // The places, good while `placed_`.
    bool placed_ = false;
    // By rank, the frame of an area whose frame cannot change while the
    // places hold (one answer of each, not from the window list): checked
    // without asking the desktop again.
    std::vector<std::optional<CGRect>> fixedFrames_;
    std::vector<Entry> entries_;   // a leaf's entries lie together, by rank
    std::vector<Node> nodes_;      // the root last
    std::vector<Nanoseconds> moments_;   // sorted, each once
};

}  // namespace platform::sim
