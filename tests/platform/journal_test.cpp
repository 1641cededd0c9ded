#include "platform/sim/journal.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "platform/desktop_builder.h"

namespace platform {
namespace {

using sim::Journal;
using sim::JournalEntry;
using Kind = JournalEntry::Kind;

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override { testing::freshDesktop(); }
    void TearDown() override { sim::Desktop::current().reset(); }
    Journal& journal() { return Journal::current(); }
};

TEST_F(JournalTest, StampsTimeAndSequenceAndKeepsInOrder) {
    journal().record(sim::NoteEntry{"step", "first"});
    RunLoop::main().advance(0.5);
    journal().record(sim::UrlEntry{"pagrove://x", false});
    ASSERT_EQ(journal().entries().size(), 2u);
    const auto& a = journal().entries()[0];
    const auto& b = journal().entries()[1];
    EXPECT_EQ(a.kind, Kind::note);
    EXPECT_EQ(a.sequence, 0u);
    EXPECT_EQ(a.time, 0);
    EXPECT_EQ(b.kind, Kind::url);
    EXPECT_EQ(b.sequence, 1u);
    EXPECT_EQ(b.time, secondsToNanoseconds(0.5));
    EXPECT_EQ(b.as<sim::UrlEntry>().text, "pagrove://x");
}

TEST_F(JournalTest, KeepingOffKeepsNothingButTheSinkSeesEverything) {
    std::vector<std::uint64_t> seen;
    journal().setKeeping(false);
    journal().setSink([&](const JournalEntry& e) { seen.push_back(e.sequence); });
    for (int i = 0; i < 1000; ++i) journal().record(sim::PointerEntry{});
    EXPECT_TRUE(journal().entries().empty());
    EXPECT_EQ(journal().count(), 1000u);
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_EQ(seen.back(), 999u);
}

TEST_F(JournalTest, DesktopClearEmptiesItAndResetAlsoDropsTheSink) {
    int sunk = 0;
    journal().setSink([&](const JournalEntry&) { ++sunk; });
    journal().setKeeping(false);
    journal().record(sim::NoteEntry{});
    sim::Desktop::current().clear();
    EXPECT_EQ(journal().count(), 0u);
    journal().record(sim::NoteEntry{});   // the session's settings survive loading a desktop
    EXPECT_EQ(sunk, 2);
    EXPECT_TRUE(journal().entries().empty());
    sim::Desktop::current().reset();
    journal().record(sim::NoteEntry{});
    EXPECT_EQ(sunk, 2);
    EXPECT_EQ(journal().entries().size(), 1u);
    EXPECT_EQ(journal().entries()[0].sequence, 0u);
}

}  // namespace
}  // namespace platform
