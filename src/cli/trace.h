#pragma once
// The two views of a session: the readable trace and JSON lines. Both are
// fed the simulated desktop's journal one entry at a time, as it is
// recorded, and keep no history, so a session of any length runs in bounded
// memory and no step costs more for the steps before it.
//
// The session marks each step with a note (topic "step", text
// "line N: STEP", or "launch"); the readable trace starts a new paragraph
// there and prints what followed under it:
//
//   0.500s  hold j 0.25
//       key j down -> Pagrove: handled and swallowed by the key monitor
//       1042 scroll events (0, -1) px at (0, 0), user data 1, area at (350, 91) scrolled to (0, 1042)
//       key j repeat -> Pagrove: handled and swallowed by the key monitor ×2
//
// Runs of like scroll events and key repeats are summed with their count,
// nothing else is: two notifications are two lines. Coordinates are in the
// top-left convention (origin at the primary screen's top-left, y down).

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sim/journal.h"

// A number as it is: integers as integers, up to 1e15 without an exponent,
// fractions with as many digits as it takes to read the same number back.
std::string exactNumber(double value);

// A view of the journal: entries in, text out.
class JournalView {
public:
    virtual ~JournalView() = default;
    virtual void entry(const platform::sim::JournalEntry& entry) = 0;
    // The session is over: print what is still summed up.
    virtual void finish() {}
};

// One JSON object a line, as the journal documents it.
class JsonTrace : public JournalView {
public:
    explicit JsonTrace(std::ostream& out) : out_(out) { directWorks_.fill(true); }
    void entry(const platform::sim::JournalEntry& entry) override;
    // The line an event or scroll entry makes, written without building a
    // JSON document; false for the other kinds.
    bool direct(const platform::sim::JournalEntry& entry, std::string& out) const;

private:
    std::ostream& out_;
    std::string line_;
    static constexpr std::size_t kKinds = std::variant_size_v<platform::sim::JournalEntry::Data>;
    std::array<bool, kKinds> directChecked_{}, directWorks_{};
};

class ReadableTrace : public JournalView {
public:
    explicit ReadableTrace(std::ostream& out) : out_(out) {}
    void entry(const platform::sim::JournalEntry& entry) override;
    void finish() override;

    // How many like entries are being summed at most at a time; past it the
    // oldest sum is printed early (its count is still whole).
    static constexpr std::size_t kOpenSums = 8;

private:
    // Like entries being counted: scroll events with the same fields and
    // the same area reached, or key repeats with the same key, receiver and
    // outcome.
    struct Sum {
        platform::sim::JournalEntry::Kind kind;
        platform::sim::EventEntry event;
        bool reachedArea = false;
        platform::sim::ScrollEntry area;
        platform::sim::KeyEntry key;
        std::uint64_t count = 0;
    };

    void line(const std::string& text);
    void flush();
    void addScroll(const platform::sim::EventEntry& event, const platform::sim::ScrollEntry* area);
    void addRepeat(const platform::sim::KeyEntry& key);
    void settlePendingEvent(const platform::sim::ScrollEntry* area);
    std::string describe(const Sum& sum) const;
    std::string describe(const platform::sim::JournalEntry& entry) const;

    std::ostream& out_;
    std::vector<Sum> sums_;
    // A scroll event waits for the entry that says which area it reached.
    bool pendingEvent_ = false;
    platform::sim::EventEntry pending_;
};

std::unique_ptr<JournalView> makeJournalView(bool json, std::ostream& out);

// While it lives, the journal streams into `view` and keeps nothing (nor do
// the desktop's records of posted events and accessibility calls), so a
// session's memory stays bounded; it puts back what it found when it goes.
// It adds what only the program knows as notes: each step, the session's
// own messages, and, after each step and each key that reached Pagrove,
// the engine's mode (topic "mode"), the core starting and the keyboard
// handling stopping or resuming (topic "core") and engaging (topic
// "engagement") when they changed.
class SessionRecorder {
public:
    explicit SessionRecorder(JournalView& view);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // A step begins: "launch", or the script's line and the step as written.
    void step(int line, const std::string& text);
    void note(const std::string& topic, const std::string& text);
    // A step failed: a note of the session's, "error: " and the problem,
    // marked as an error.
    void error(const std::string& problem);
    // Notes for whatever of the program's state changed since the last look.
    void checkState();

private:
    struct State {
        bool coreStarted = false, keyboardHandling = false, engaged = false;
        int mode = -1;   // none until the engine exists
        std::size_t areas = 0;
    };
    static State look();
    void receive(const platform::sim::JournalEntry& entry);

    JournalView& view_;
    State state_;
    // Notes recorded while an entry is being handed on wait their turn, so
    // the view sees entries in the order of their sequence numbers.
    bool busy_ = false;
    std::deque<platform::sim::JournalEntry> waiting_;
    bool keptEntries_, keptEvents_, loggedCalls_, keptKeys_;
};
