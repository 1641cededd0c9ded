/*
 * Tests two simulated-desktop containers. ChunkedList must keep items at fixed addresses and copy,
 * move, reassign, clear and destroy them correctly. SharedText copies share one string, and the
 * default or empty text holds nothing. Counted tracks its live instances through every constructor
 * and its destructor, so the test can check how many items each list operation leaves alive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/chunked_list.h"
#include "platform/sim/shared_text.h"

using platform::sim::ChunkedList;
using platform::sim::SharedText;

namespace {

// Counts the items alive, so that a list is seen to destroy each once.
struct Counted {
    // One program-wide count, which must return to 0 once every list in the test is gone.
    static inline int alive = 0;
    std::string text;
    explicit Counted(std::string t) : text(std::move(t)) { ++alive; }
    Counted(const Counted& o) : text(o.text) { ++alive; }
    Counted(Counted&& o) noexcept : text(std::move(o.text)) { ++alive; }
    ~Counted() { --alive; }
};

TEST(ChunkedListTest, HoldsItsItemsInPlaceAcrossChunksAndCopiesMovesAndClearsThem) {
    {
        ChunkedList<Counted, 2> list;   // chunks of four, so every case crosses chunks
        std::vector<const Counted*> places;
        // Eleven items span several chunks; each address is kept so that later growth can be shown
        // not to move earlier items.
        for (int i = 0; i < 11; ++i) places.push_back(&list.emplace_back(std::to_string(i)));
        ASSERT_EQ(list.size(), 11u);
        EXPECT_EQ(Counted::alive, 11);
        std::vector<std::string> seen;
        for (const Counted& c : list) seen.push_back(c.text);
        EXPECT_EQ(seen, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(&list[i], places[i]) << i;
        EXPECT_EQ(list.front().text, "0");
        EXPECT_EQ(list.back().text, "10");
        // Index 11 equals the size, so at throws rather than reading past the end.
        EXPECT_THROW(list.at(11), std::out_of_range);

        // A copy builds eleven new items, and changing one leaves the source unchanged.
        ChunkedList<Counted, 2> copy = list;
        EXPECT_EQ(Counted::alive, 22);
        copy[3].text = "changed";
        EXPECT_EQ(list[3].text, "3");

        ChunkedList<Counted, 2> moved = std::move(copy);
        EXPECT_EQ(Counted::alive, 22);
        EXPECT_EQ(moved[3].text, "changed");
        EXPECT_EQ(&moved[10].text, &moved.back().text);

        // Assignment destroys the eleven items moved in earlier and copies eleven from list, so 22
        // remain alive.
        moved = list;   // replaces what it held
        EXPECT_EQ(Counted::alive, 22);
        EXPECT_EQ(moved[3].text, "3");
        // Clearing destroys list's eleven items, leaving moved's eleven; the emptied list can then
        // be reused.
        list.clear();
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(Counted::alive, 11);
        list.emplace_back("again");
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].text, "again");
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(SharedTextTest, CopiesShareTheTextAndTheEmptyTextHoldsNothing) {
    SharedText empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.str(), "");
    EXPECT_TRUE(SharedText(std::string()).empty());

    SharedText role("AXGroup");
    SharedText other = role;
    // Copies share storage, so both return the same string object.
    EXPECT_EQ(&other.str(), &role.str());
    EXPECT_EQ(other, "AXGroup");
    EXPECT_NE(other, "AXGroupX");
    // Separately built texts compare equal by content.
    EXPECT_EQ(SharedText(std::string("AXGroup")), role);   // equal texts, held apart

    // A text with a NUL in it is kept whole.
    SharedText withNul(std::string("a\0b", 3));
    // The length comes from the std::string, so the embedded NUL does not cut the text short.
    EXPECT_EQ(withNul.size(), 3u);
    SharedText moved = std::move(other);
    other = withNul;
    EXPECT_EQ(other.str(), std::string("a\0b", 3));
    EXPECT_EQ(moved, "AXGroup");
    // Replacing role drops only its share; the moved copy still holds the text.
    role = SharedText();
    EXPECT_EQ(moved, "AXGroup");   // still held by the moved copy
}

}  // namespace
