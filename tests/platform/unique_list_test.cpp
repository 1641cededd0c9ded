#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/unique_list.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The plain meaning of an insertion-ordered set, by comparing each value
// with every member held: what the list must answer, however it looks up.
struct Reference {
    std::vector<double> members;
    std::pair<bool, std::size_t> append(double v) {
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i] == v) return {false, i};
        members.push_back(v);
        return {true, members.size() - 1};
    }
};

std::vector<std::uint64_t> bits(const std::vector<double>& values) {
    std::vector<std::uint64_t> out;
    for (double v : values) out.push_back(std::bit_cast<std::uint64_t>(v));
    return out;
}

}  // namespace

TEST(UniqueList, AppendsAnswerAsAComparisonWithEveryMember) {
    const std::vector<std::vector<double>> cases = {
        {},
        {1, 1, 1},
        {kNaN, kNaN, kNaN},                          // a NaN is never a duplicate
        {1, kNaN, 1, kNaN, 2, 1},                    // NaNs between equal members
        {0.0, -0.0, -0.0, 0.0},                      // the zeros are one member, the first kept
        {-kNaN, kNaN, std::nan("1"), std::nan("1")},  // NaNs of other patterns too
        {3, 2, 1, 2, 3, kNaN, 4, 4},
    };
    for (const auto& values : cases) {
        platform::UniqueList<double> list;
        Reference expected;
        for (double v : values) EXPECT_EQ(list.append(v), expected.append(v));
        EXPECT_EQ(bits(list.members()), bits(expected.members));

        // Appending a whole list follows the same rule, member by member.
        platform::UniqueList<double> twice(list.members());
        twice.append(list);
        Reference again{expected.members};
        for (double v : expected.members) again.append(v);
        EXPECT_EQ(bits(twice.members()), bits(again.members));
    }
}

namespace {

// A member whose hash covers its key alone, while equality takes its tag
// too: members of one key share a bucket, and a test on the key alone can
// only pass members of that bucket.
struct Keyed {
    double key;
    char tag;
    bool operator==(const Keyed&) const = default;
};

}  // namespace

template <>
struct std::hash<Keyed> {
    std::size_t operator()(const Keyed& k) const noexcept { return std::hash<double>{}(k.key); }
};

// Looked up by hash, a position is the first one the test passes, whatever
// order the members of a bucket are kept in; members that equal nothing
// are never found.
TEST(UniqueList, ALookupByHashAnswersTheFirstMemberThatPasses) {
    const platform::UniqueList<Keyed> list{{1, 'a'}, {2, 'b'}, {1, 'c'}, {kNaN, 'd'}, {3, 'e'}, {1, 'f'}, {1, 'a'}};
    ASSERT_EQ(list.count(), 6u);
    struct Case {
        double key;
        char notTag;  // the test refuses members with this tag
        std::optional<std::size_t> expected;
    };
    const std::vector<Case> cases = {
        {1, ' ', 0}, {1, 'a', 2}, {2, ' ', 1}, {3, ' ', 4}, {2, 'b', std::nullopt}, {4, ' ', std::nullopt},
        {kNaN, ' ', std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " not " << c.notTag);
        EXPECT_EQ(list.firstIndexHashingTo(std::hash<double>{}(c.key),
                                           [&](const Keyed& m) { return m.key == c.key && m.tag != c.notTag; }),
                  c.expected);
    }
    EXPECT_EQ(list.indexOf(Keyed{1, 'f'}), 5u);
    EXPECT_EQ(list.indexOf(Keyed{1, 'c'}), 2u);
    EXPECT_EQ(list.indexOf(Keyed{1, 'x'}), std::nullopt);
    EXPECT_EQ(list.indexOf(Keyed{kNaN, 'd'}), std::nullopt);
}
