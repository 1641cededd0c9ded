#pragma once
// The two views of a session: the readable trace and JSON lines. Both are
// fed the simulated desktop's journal one entry at a time, as it is
// recorded, and keep no history, so a session of any length runs in bounded
// memory and no step costs more for the steps before it.
//
// The session marks each step with a note (topic "step", text
// "line N: STEP", "step N: STEP" for steps given on the command line, or
// "launch"; STEP as stepText() writes it); the readable trace starts a new paragraph there and prints
// what followed under it (the sample desktop, after "shortcut; wait 0.5"):
//
//   0.5s  hold j 0.5
//       j down -> Pagrove: handled and swallowed by the key monitor
//       499 scroll events of 2 wheels (0, -1) px at (200, 466), user data 1, area at (80, 112) scrolled to (0, 499)
//       j repeat -> Pagrove: handled and swallowed by the key monitor ×2
//       j up -> Pagrove: handled and swallowed by the key monitor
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
#include <string_view>
#include <vector>

#include "platform/printable_text.h"
#include "platform/sim/journal.h"

// A number as it is: integers as integers, up to 1e15 without an exponent,
// fractions with as many digits as it takes to read the same number back.
std::string exactNumber(double value);

// A text as one line of the readable trace (and of every message).
using platform::printableJson;
using platform::printableText;

// What a window is to someone watching: our overlay, our dimming panel, our
// permission panel, or a window by its number, title (the window's own when
// none is given) and owner.
std::string windowLabel(std::uint32_t number, const std::string& title = {});

// A view of the journal: entries in, text out.
class JournalView {
public:
    virtual ~JournalView() = default;
    virtual void entry(const platform::sim::JournalEntry& entry) = 0;
    // The session is over: print what is still summed up.
    virtual void finish() {}
};

// Doubles that are not whole numbers, as the JSON library prints them: a
// held key repeats the same few (the pointer's place, say) thousands of
// times a second, so each is formatted once and then copied.
class JsonNumberCache {
public:
    std::string_view text(double v);

private:
    static constexpr std::size_t kSlots = 64;
    struct Slot {
        std::uint64_t bits = 0;
        bool used = false;
        std::uint8_t length = 0;
        char text[32];   // the longest a double prints is 24 characters
    };
    std::array<Slot, kSlots> slots_{};
};

// A count that mostly goes up by one or stays (sequence numbers, times):
// its digits kept, and counted on in place rather than formatted afresh.
class CountingDigits {
public:
    std::string_view text(std::uint64_t v);

private:
    std::uint64_t value_ = 0;
    std::uint8_t length_ = 1;
    char digits_[24] = {'0'};
};

// One JSON object a line, as the journal documents it.
class JsonTrace : public JournalView {
public:
    explicit JsonTrace(std::ostream& out) : out_(out) { directWorks_.fill(true); }
    void entry(const platform::sim::JournalEntry& entry) override;
    // The line an event or scroll entry makes (without its end), written
    // without building a JSON document; false for the other kinds.
    bool direct(const platform::sim::JournalEntry& entry, std::string& out);

private:
    // Writes the line of an event or scroll entry, its end included, into
    // the buffer; answers its length, 0 for the other kinds.
    std::size_t writeDirect(const platform::sim::JournalEntry& entry);
    void room(std::size_t bytes);

    std::ostream& out_;
    std::string line_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    JsonNumberCache numbers_;
    CountingDigits sequence_, time_;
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
// handling stopping or resuming (topic "core"), engaging, the primary area
// changing while engaged and a toggle that found no area (topic
// "engagement"), and a scroll key released before the scroll timer's first
// tick (topic "scroll"), when they happen.
class SessionRecorder {
public:
    explicit SessionRecorder(JournalView& view);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // A step begins: "launch" (no place), or the step's place in the script
    // ("line 4", "step 2") and the step as written.
    void step(const std::string& place, const std::string& text);
    void note(const std::string& topic, const std::string& text);
    // A step failed: a note of the session's, "error: " and the problem,
    // marked as an error.
    void error(const std::string& problem);
    // Pagrove stopped on a programming error, and the program ends without
    // returning: the stop is noted as an error and everything recorded so
    // far reaches the view, which is finished.
    void stopped(const std::string& message);
    // Notes for whatever of the program's state changed since the last look.
    void checkState();

private:
    struct State {
        bool coreStarted = false, keyboardHandling = false, engaged = false;
        int mode = -1;   // none until the engine exists
        std::size_t areas = 0;
        // Where the primary area stands among the outlined ones, from 1; 0 for none.
        std::size_t primary = 0;
        std::string primaryPlace;
        bool scrolling = false;   // the scroll timer runs
    };
    static State look();
    void receive(const platform::sim::JournalEntry& entry);

    JournalView& view_;
    State state_;
    // Notes recorded while an entry is being handed on wait their turn, so
    // the view sees entries in the order of their sequence numbers.
    bool busy_ = false;
    // A scroll key's timer, watched from the press that started scrolling to
    // the moment it stops: a release before its first tick scrolled nothing.
    bool watchingScroll_ = false;
    std::uint64_t wheels_ = 0, wheelsAtPress_ = 0;
    bool lastKeyUp_ = false;
    std::deque<platform::sim::JournalEntry> waiting_;
    bool keptEntries_, keptEvents_, loggedCalls_, keptKeys_;
};
