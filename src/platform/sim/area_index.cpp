#include "platform/sim/area_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/sim/events.h"

namespace platform::sim {
namespace {

// Boxes are kept within this bound, and so is the point asked about, which
// keeps every area that holds it among those whose boxes reach it.
constexpr double kBound = 1e150;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// How many of the deepest areas are asked one by one before any search.
constexpr std::uint32_t kAskedFirst = 4;
// Children of a node of the places' tree. With at most 2^32 areas the tree
// is at most 11 levels deep, and a search keeps at most 7 waiting nodes a
// level.
constexpr std::size_t kFanOut = 8;
constexpr std::size_t kMostWaiting = 128;

bool holds(const CGRect& r, CGPoint p) {
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
}

// Every answer an attribute can give, whatever the moment and the writes:
// the base and each stage of one the element holds, or what it answers
// from elsewhere (a given frame), which does not change by itself.
template <typename Visit>
void everyAnswer(const Desktop& d, const Element& e, AttrId a, Visit visit) {
    if (const Attribute* at = e.find(a)) {
        visit(at->base);
        for (const Stage& s : at->stages) visit(s.answer);
    } else if (const auto answer = d.answerOf(e, a)) {
        visit(*answer);
    }
}

// Where one side of an element's frame can lie, from its possible origins
// and lengths along that axis.
struct Reach {
    double minOrigin = kInfinity, maxOrigin = -kInfinity;
    double minLength = kInfinity, maxLength = -kInfinity;
    double largest = 0;   // the largest magnitude seen, for rounding
    bool origins = false, lengths = false;

    void origin(double v) {
        if (std::isnan(v)) return;   // a frame from it holds nothing
        origins = true;
        minOrigin = std::min(minOrigin, v);
        maxOrigin = std::max(maxOrigin, v);
        largest = std::max(largest, std::fabs(v));
    }
    void length(double v) {
        if (std::isnan(v)) return;
        lengths = true;
        minLength = std::min(minLength, v);
        maxLength = std::max(maxLength, v);
        largest = std::max(largest, std::fabs(v));
    }
    // A span holding [min, max) of every frame that can hold a point, made
    // from the origins and lengths combined; nothing when it is empty. A
    // negative length turns the frame around, and its far edge is then
    // computed in two roundings, which may land a little past the origin:
    // the span is widened by far more than such rounding. What is not a
    // number widens to everything. The tree keeps it within its bound.
    std::optional<std::pair<double, double>> span() const {
        const double slack = largest * 1e-12 + 1e-300;
        double lo = minOrigin + std::min(0.0, minLength) - slack;
        double hi = maxOrigin + std::max(0.0, maxLength) + slack;
        if (std::isnan(lo)) lo = -kInfinity;
        if (std::isnan(hi)) hi = kInfinity;
        if (!(lo < hi)) return std::nullopt;
        return std::pair{std::clamp(lo, -kBound, kBound), std::clamp(hi, -kBound, kBound)};
    }
};

// Whether a box reaches (x, y), its edges included.
template <typename Box>
bool reaches(const Box& b, double x, double y) {
    return b.left <= x && x <= b.right && b.top <= y && y <= b.bottom;
}

// Orders boxes into tiles, in place: vertical slices by the boxes' centres
// across, each slice down, so that each run of kFanOut boxes lies close
// together and a node made from it reaches few points it does not need to.
template <typename Box>
void tile(std::vector<Box>& boxes) {
    const auto across = [](const Box& a, const Box& b) { return a.left / 2 + a.right / 2 < b.left / 2 + b.right / 2; };
    const auto down = [](const Box& a, const Box& b) { return a.top / 2 + a.bottom / 2 < b.top / 2 + b.bottom / 2; };
    std::sort(boxes.begin(), boxes.end(), across);
    const std::size_t runs = (boxes.size() + kFanOut - 1) / kFanOut;
    const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(runs))));
    const std::size_t perSlice = std::max<std::size_t>(1, slices) * kFanOut;
    for (std::size_t from = 0; from < boxes.size(); from += perSlice) {
        const auto first = boxes.begin() + static_cast<std::ptrdiff_t>(from);
        std::sort(first, first + static_cast<std::ptrdiff_t>(std::min(perSlice, boxes.size() - from)), down);
    }
}

}  // namespace

AreaIndex::AreaIndex(const Desktop& d, std::uint32_t root) {
    const std::size_t count = d.elements.size();
    // Each element's depth below the root, found once for all: a walk up
    // stops at an element already known, so the whole costs linear time
    // however deep the trees are. A parent chain that loops or leaves the
    // list never reaches the root.
    constexpr std::int64_t unknown = -1, unreachable = -2, walking = -3;
    std::vector<std::int64_t> depth(count, unknown);
    if (root < count) depth[root] = 0;
    std::vector<std::uint32_t> path;
    struct Candidate {
        std::uint32_t id;
        std::int64_t depth;
    };
    std::vector<Candidate> candidates;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (d.elements[i].role != "AXScrollArea") continue;
        path.clear();
        std::uint32_t at = i;
        std::int64_t base = unreachable;
        while (true) {
            if (depth[at] >= 0 || depth[at] == unreachable) {
                base = depth[at];
                break;
            }
            if (depth[at] == walking) break;   // a loop
            depth[at] = walking;
            path.push_back(at);
            const std::uint32_t parent = d.elements[at].parent;
            if (parent == kNoElement || parent >= count || parent == at) break;
            at = parent;
        }
        for (auto step = path.rbegin(); step != path.rend(); ++step) {
            if (base >= 0) ++base;
            depth[*step] = base;
        }
        if (depth[i] >= 0) candidates.push_back(Candidate{i, depth[i]});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.depth > b.depth; });
    byRank_.reserve(candidates.size());
    for (const Candidate& c : candidates) {
        if (d.elements[c.id].window) windowRanks_.push_back(static_cast<std::uint32_t>(byRank_.size()));
        byRank_.push_back(c.id);
    }
}

void AreaIndex::answersChanged() { placed_ = false; }

void AreaIndex::takePlaces(const Desktop& d) {
    placed_ = true;
    fixedFrames_.assign(byRank_.size(), std::nullopt);
    entries_.clear();
    nodes_.clear();
    moments_.clear();
    for (std::uint32_t rank = 0; rank < byRank_.size(); ++rank) {
        const Element& e = d.elements[byRank_[rank]];
        for (AttrId a : {attrs::position, attrs::size}) {
            if (const Attribute* at = e.find(a))
                for (const Stage& s : at->stages)
                    if (s.from) moments_.push_back(*s.from);
        }
        if (e.window) continue;
        Reach x, y;
        std::size_t answers = 0;
        everyAnswer(d, e, attrs::position, [&](const Answer& answer) {
            ++answers;
            CGPoint p;
            if (answer.code != kAXErrorSuccess || !answer.value || !AXValueGetValue(*answer.value, &p)) return;
            x.origin(p.x);
            y.origin(p.y);
        });
        everyAnswer(d, e, attrs::size, [&](const Answer& answer) {
            ++answers;
            CGSize s;
            if (answer.code != kAXErrorSuccess || !answer.value || !AXValueGetValue(*answer.value, &s)) return;
            x.length(s.width);
            y.length(s.height);
        });
        if (answers == 2) fixedFrames_[rank] = elementFrame(d, e);
        // Without a readable position and size at any moment it never holds a point.
        if (!x.origins || !x.lengths) continue;
        const auto across = x.span(), down = y.span();
        if (!across || !down) continue;
        entries_.push_back(Entry{across->first, across->second, down->first, down->second, rank});
    }
    std::sort(moments_.begin(), moments_.end());
    moments_.erase(std::unique(moments_.begin(), moments_.end()), moments_.end());
    if (entries_.empty()) return;

    // Packed in one go, n log n: leaves of kFanOut entries, each leaf's by
    // rank so that a search stops at the first that holds the point; then
    // level upon level of nodes over the one below, the root last.
    tile(entries_);
    std::vector<Node> level;
    for (std::size_t from = 0; from < entries_.size(); from += kFanOut) {
        const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last = first + static_cast<std::ptrdiff_t>(std::min(kFanOut, entries_.size() - from));
        std::sort(first, last, [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
        Node n{kInfinity, -kInfinity, kInfinity, -kInfinity, first->rank, static_cast<std::uint32_t>(from),
               static_cast<std::uint32_t>(last - first), true};
        for (auto e = first; e != last; ++e) {
            n.left = std::min(n.left, e->left);
            n.right = std::max(n.right, e->right);
            n.top = std::min(n.top, e->top);
            n.bottom = std::max(n.bottom, e->bottom);
        }
        level.push_back(n);
    }
    while (level.size() > 1) {
        tile(level);
        const std::size_t base = nodes_.size();
        nodes_.insert(nodes_.end(), level.begin(), level.end());
        std::vector<Node> above;
        for (std::size_t from = 0; from < level.size(); from += kFanOut) {
            const std::size_t end = std::min(level.size(), from + kFanOut);
            Node n{kInfinity, -kInfinity, kInfinity, -kInfinity, std::numeric_limits<std::uint32_t>::max(),
                   static_cast<std::uint32_t>(base + from), static_cast<std::uint32_t>(end - from), false};
            for (std::size_t c = from; c < end; ++c) {
                n.left = std::min(n.left, level[c].left);
                n.right = std::max(n.right, level[c].right);
                n.top = std::min(n.top, level[c].top);
                n.bottom = std::max(n.bottom, level[c].bottom);
                n.lowestRank = std::min(n.lowestRank, level[c].lowestRank);
            }
            above.push_back(n);
        }
        level = std::move(above);
    }
    nodes_.push_back(level.front());
}

Nanoseconds AreaIndex::nextChange(const Desktop& d, std::uint32_t last, Nanoseconds now) const {
    Nanoseconds next = std::numeric_limits<Nanoseconds>::max();
    for (std::uint32_t rank = 0; rank <= last && rank < byRank_.size(); ++rank) {
        const Element& e = d.elements[byRank_[rank]];
        for (AttrId a : {attrs::position, attrs::size}) {
            if (const Attribute* at = e.find(a))
                for (const Stage& s : at->stages)
                    if (s.from && *s.from > now) next = std::min(next, *s.from);
        }
    }
    return next;
}

AreaIndex::Found AreaIndex::areaAt(const Desktop& d, CGPoint point, Nanoseconds now) {
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    const auto areas = static_cast<std::uint32_t>(byRank_.size());
    std::uint32_t best = none;
    std::optional<CGRect> bestFrame;
    Found out;
    // The region around the point kept clear of what does not hold it: of a
    // closed box beside the point, the side facing it bounds the region,
    // the side that leaves it the most room. A box that reaches the point,
    // or that is not a number, leaves the region empty.
    Found::Region around{-kInfinity, kInfinity, -kInfinity, kInfinity};
    bool clear = isFinitePoint(point);
    const auto keepClearOf = [&](CGPoint p, double left, double right, double top, double bottom) {
        double room = 0;
        int side = -1;
        const double rooms[4] = {p.x - right, left - p.x, p.y - bottom, top - p.y};
        for (int i = 0; i < 4; ++i)
            if (rooms[i] > room) room = rooms[i], side = i;
        switch (side) {
            case 0: around.left = std::max(around.left, right); break;
            case 1: around.right = std::min(around.right, left); break;
            case 2: around.top = std::max(around.top, bottom); break;
            case 3: around.bottom = std::min(around.bottom, top); break;
            default: clear = false;
        }
    };
    const auto keepClearOfFrame = [&](const std::optional<CGRect>& frame) {
        // One without a readable frame holds nothing anywhere.
        if (frame) keepClearOf(point, CGRectGetMinX(*frame), CGRectGetMaxX(*frame), CGRectGetMinY(*frame), CGRectGetMaxY(*frame));
    };
    // Whether the area of `rank` holds the point now; the best so far is
    // kept with its frame.
    const auto offer = [&](std::uint32_t rank) {
        const std::optional<CGRect> frame = placed_ && fixedFrames_[rank]
                                                ? fixedFrames_[rank]
                                                : elementFrame(d, d.elements[byRank_[rank]]);
        if (!frame || !holds(*frame, point)) {
            keepClearOfFrame(frame);
            return false;
        }
        if (rank < best) {
            best = rank;
            bestFrame = frame;
        }
        return true;
    };
    // The deepest areas first, one by one; all of them for a place that is
    // not finite, of which the boxes say nothing.
    const bool finite = isFinitePoint(point);
    const std::uint32_t askedFirst = finite ? std::min(kAskedFirst, areas) : areas;
    std::uint32_t asked = 0;
    while (asked < askedFirst && !offer(asked)) ++asked;
    if (best != none || asked == areas) {
        // Those asked: up to the answer, or every one.
        out.until = areas == 0 ? std::numeric_limits<Nanoseconds>::max()
                               : nextChange(d, best != none ? best : areas - 1, now);
    } else {
        if (!placed_) takePlaces(d);
        for (std::uint32_t rank : windowRanks_)
            if (rank >= askedFirst && offer(rank)) break;
        // The nodes that reach the point, the lowest rank first: a node
        // whose lowest rank is no better than the best found has nothing
        // better to offer.
        const double x = std::clamp(point.x, -kBound, kBound), y = std::clamp(point.y, -kBound, kBound);
        std::uint32_t waiting[kMostWaiting];
        std::size_t count = 0;
        // A box is measured from the point as bounded: a side of it that
        // faces the point is then not one the bound cut short.
        const auto keepClearOfBox = [&](const auto& b) { keepClearOf(CGPoint{x, y}, b.left, b.right, b.top, b.bottom); };
        if (!nodes_.empty()) {
            if (reaches(nodes_.back(), x, y))
                waiting[count++] = static_cast<std::uint32_t>(nodes_.size() - 1);
            else
                keepClearOfBox(nodes_.back());
        }
        while (count > 0) {
            const Node& n = nodes_[waiting[--count]];
            if (n.lowestRank >= best) continue;
            if (n.leaf) {
                for (std::uint32_t i = n.first; i < n.first + n.count && entries_[i].rank < best; ++i) {
                    if (!reaches(entries_[i], x, y))
                        keepClearOfBox(entries_[i]);
                    else if (offer(entries_[i].rank))
                        break;
                }
                continue;
            }
            // Children waiting with the lowest rank on top.
            const std::size_t base = count;
            for (std::uint32_t c = n.first; c < n.first + n.count; ++c) {
                const Node& child = nodes_[c];
                // One of ranks no better than the best holds nothing deeper.
                if (child.lowestRank >= best) continue;
                if (!reaches(child, x, y)) {
                    keepClearOfBox(child);
                    continue;
                }
                std::size_t at = count++;
                while (at > base && nodes_[waiting[at - 1]].lowestRank < child.lowestRank) {
                    waiting[at] = waiting[at - 1];
                    --at;
                }
                waiting[at] = c;
            }
        }
        const auto next = std::upper_bound(moments_.begin(), moments_.end(), now);
        out.until = next == moments_.end() ? std::numeric_limits<Nanoseconds>::max() : *next;
    }
    if (best != none) {
        out.area = byRank_[best];
        out.frame = *bestFrame;
        // Where the answer holds the point too.
        around.left = std::max(around.left, CGRectGetMinX(out.frame));
        around.right = std::min(around.right, CGRectGetMaxX(out.frame));
        around.top = std::max(around.top, CGRectGetMinY(out.frame));
        around.bottom = std::min(around.bottom, CGRectGetMaxY(out.frame));
    }
    if (clear) out.around = around;
    out.followsWindowList = !windowRanks_.empty() && windowRanks_.front() <= best;
    return out;
}

}  // namespace platform::sim
