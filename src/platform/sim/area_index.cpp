#include "platform/sim/area_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

#include "platform/sim/events.h"

namespace platform::sim {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

// x, y and the area's rank: the tree holds each area as a flat box at the
// height of its rank, so that the nearest box above a point's column is the
// deepest area there, found without visiting the shallower ones.
using IndexPoint = bg::model::point<double, 3, bg::cs::cartesian>;
using IndexBox = bg::model::box<IndexPoint>;
using IndexValue = std::pair<IndexBox, std::uint32_t>;  // the box, the rank

// Coordinates go into the tree within this bound, so that the tree's own
// sums and squares stay finite; the query point is bounded alike, which
// keeps every area that holds it among those the tree offers.
constexpr double kBound = 1e150;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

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

}  // namespace

struct AreaIndex::Tree {
    bgi::rtree<IndexValue, bgi::rstar<8>> rtree;
};

AreaIndex::AreaIndex(const Desktop& d, std::uint32_t root) : tree_(std::make_unique<Tree>()) {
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

    std::vector<IndexValue> values;
    byRank_.reserve(candidates.size());
    fixedFrames_.resize(candidates.size());
    for (const Candidate& c : candidates) {
        const auto rank = static_cast<std::uint32_t>(byRank_.size());
        byRank_.push_back(c.id);
        const Element& e = d.elements[c.id];
        for (AttrId a : {attrs::position, attrs::size}) {
            if (const Attribute* at = e.find(a))
                for (const Stage& s : at->stages)
                    if (s.from) moments_.push_back(*s.from);
        }
        if (e.window) {
            windowRanks_.push_back(rank);
            continue;
        }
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
        const auto [left, right] = *across;
        const auto [top, bottom] = *down;
        const double height = static_cast<double>(rank);
        values.emplace_back(IndexBox(IndexPoint(left, top, height), IndexPoint(right, bottom, height)), rank);
    }
    // Built in one go, packed: n log n.
    tree_->rtree = decltype(tree_->rtree)(values.begin(), values.end());
    std::sort(moments_.begin(), moments_.end());
    moments_.erase(std::unique(moments_.begin(), moments_.end()), moments_.end());
}

AreaIndex::~AreaIndex() = default;
AreaIndex::AreaIndex(AreaIndex&&) noexcept = default;
AreaIndex& AreaIndex::operator=(AreaIndex&&) noexcept = default;

AreaIndex::Found AreaIndex::areaAt(const Desktop& d, CGPoint point) const {
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t best = none;
    std::optional<CGRect> bestFrame;
    // Whether the area of `rank` holds the point now; the best so far is
    // kept with its frame.
    const auto offer = [&](std::uint32_t rank) {
        const std::optional<CGRect> frame =
            fixedFrames_[rank] ? fixedFrames_[rank] : elementFrame(d, d.elements[byRank_[rank]]);
        if (!frame || !holds(*frame, point)) return false;
        if (rank < best) {
            best = rank;
            bestFrame = frame;
        }
        return true;
    };
    if (!isFinitePoint(point)) {
        // The tree's bounds say nothing of a place that is not finite: the
        // areas are asked one by one.
        for (std::uint32_t rank = 0; rank < byRank_.size() && !offer(rank); ++rank) {
        }
    } else {
        for (std::uint32_t rank : windowRanks_)
            if (offer(rank)) break;
        // The nearest box above the point's column that holds the point is
        // the deepest area there: the tree offers boxes in the order of
        // their ranks and leaves those that cannot be nearer.
        const double x = std::clamp(point.x, -kBound, kBound), y = std::clamp(point.y, -kBound, kBound);
        const double top = static_cast<double>(best == none ? byRank_.size() : best);
        const IndexBox column(IndexPoint(x, y, -1), IndexPoint(x, y, top));
        tree_->rtree.query(bgi::intersects(column) && bgi::satisfies([&](const IndexValue& v) { return offer(v.second); }) &&
                               bgi::nearest(IndexPoint(x, y, -1), 1),
                           boost::make_function_output_iterator([](const IndexValue&) {}));
    }
    Found out;
    if (best != none) {
        out.area = byRank_[best];
        out.frame = *bestFrame;
    }
    out.followsWindowList = !windowRanks_.empty() && windowRanks_.front() <= best;
    return out;
}

Nanoseconds AreaIndex::nextFrameChange(Nanoseconds now) const {
    const auto next = std::upper_bound(moments_.begin(), moments_.end(), now);
    return next == moments_.end() ? std::numeric_limits<Nanoseconds>::max() : *next;
}

}  // namespace platform::sim
