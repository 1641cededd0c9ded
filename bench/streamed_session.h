#pragma once
// What a session does before it runs: the journal streams to a sink instead
// of being kept, and posted events, accessibility calls and key deliveries
// are only counted. Benchmarks call it after every reset or load (both turn
// keeping back on), so that their figures track the code they name rather
// than a record growing through the run.

#include <cstddef>

#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"

namespace bench {

// Entries the sink has seen since the last call.
inline std::size_t& streamedEntries() {
    static std::size_t count = 0;
    return count;
}

inline void streamLikeASession() {
    auto& journal = platform::sim::Journal::current();
    journal.setKeeping(false);
    streamedEntries() = 0;
    journal.setSink([](const platform::sim::JournalEntry&) { ++streamedEntries(); });
    auto& desktop = platform::sim::Desktop::current();
    desktop.keepPostedEvents = false;
    desktop.logCalls = false;
    desktop.keepKeyDeliveries = false;
}

}  // namespace bench
