#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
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
