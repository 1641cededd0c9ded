#pragma once
// The main run loop with a virtual clock. Nothing sleeps: whoever drives the
// program advances the clock, and every timer tick and deferred call that
// falls due fires in time order (ties in the order they were scheduled).
// Repeating timers tick at start + n x interval exactly, with no drift.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace platform {

// Virtual time in nanoseconds since the clock started.
using Nanoseconds = std::int64_t;

Nanoseconds secondsToNanoseconds(double seconds);
double nanosecondsToSeconds(Nanoseconds ns);

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    double timeInterval() const { return nanosecondsToSeconds(interval_); }
    bool repeats() const { return repeats_; }
    bool isValid() const { return valid_; }
    // Virtual time of the next scheduled tick.
    Nanoseconds fireDate() const { return next_; }

    // Runs the block now. Later ticks keep their schedule; a one-shot timer
    // is spent by it.
    void fire();
    // Stops the timer for good and releases its block (and so whatever the
    // block holds); harmless when already stopped.
    void invalidate();

private:
    friend class RunLoop;
    void releaseBlock();
    Timer(Nanoseconds start, Nanoseconds interval, bool repeats, Block block, std::uint64_t seq)
        : start_(start), interval_(interval), repeats_(repeats), block_(std::move(block)), seq_(seq),
          next_(start + interval) {}

    Nanoseconds start_;
    Nanoseconds interval_;
    bool repeats_;
    Block block_;
    std::uint64_t seq_;
    Nanoseconds next_;
    std::int64_t ticks_ = 0;
    bool valid_ = true;
    bool queued_ = false;  // its next tick waits in the main loop's queue
    int firing_ = 0;  // depth of block calls under way
};

using TimerRef = std::shared_ptr<Timer>;

class RunLoop {
public:
    // The one main run loop of the process.
    static RunLoop& main();

    Nanoseconds now() const { return now_; }
    double nowSeconds() const { return nanosecondsToSeconds(now_); }

    // Schedules a timer whose first tick comes one interval from now.
    TimerRef scheduledTimer(double interval, bool repeats, Timer::Block block);

    // Deferred calls on the main queue: run once the clock reaches their time
    // (right away for `async`, at the next drain).
    void async(std::function<void()> call);
    void asyncAfter(double delay, std::function<void()> call);

    // Moves the clock forward, firing everything that falls due on the way.
    void advance(double seconds);
    void advanceTo(Nanoseconds when);
    // Fires what is due at the current time without moving the clock.
    void drain();

    std::size_t pendingTimers() const;
    // Everything waiting: timer ticks and deferred calls. An invalidated
    // timer leaves the queue at once, so this follows what is live.
    std::size_t queuedEntries() const { return queue_.size(); }
    // Forgets every timer and call and sets the clock back to zero.
    void reset();

private:
    friend class Timer;
    RunLoop();
    struct Entry {
        Nanoseconds when;
        std::uint64_t seq;
        TimerRef timer;                          // a timer tick, or
        std::shared_ptr<std::function<void()>> call;  // a deferred call
        bool operator<(const Entry& o) const { return when != o.when ? when < o.when : seq < o.seq; }
    };
    void runUntil(Nanoseconds when);
    void enqueue(const TimerRef& timer);
    // Takes an invalidated timer's next tick out of the queue, so that a
    // timer made and cancelled over and over (a key's repeat) leaves nothing.
    // Answers the queue's reference, which may be the timer's last.
    TimerRef dequeue(Timer& timer);

    Nanoseconds now_ = 0;
    std::uint64_t seq_ = 0;
    // Ordered by time, ties in the order scheduled; a set rather than a heap
    // so that a cancelled tick can be taken out at once.
    std::set<Entry> queue_;
};

}  // namespace platform
