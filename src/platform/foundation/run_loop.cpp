#include "platform/foundation/run_loop.h"

#include <cmath>

namespace platform {

Nanoseconds secondsToNanoseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    return static_cast<Nanoseconds>(std::llround(seconds * 1e9));
}

double nanosecondsToSeconds(Nanoseconds ns) { return static_cast<double>(ns) / 1e9; }

void Timer::fire() {
    if (!valid_) return;
    // Keep ourselves alive: the block may drop the last outside reference.
    auto self = shared_from_this();
    struct Firing {
        int& depth;
        explicit Firing(int& d) : depth(d) { ++depth; }
        ~Firing() { --depth; }
    };
    {
        Firing firing(firing_);
        block_(*this);
    }
    if (!repeats_) invalidate();
    // An invalidate from inside the block could not drop the block while it
    // ran; drop it now that it has returned.
    if (!valid_ && firing_ == 0) releaseBlock();
}

void Timer::invalidate() {
    valid_ = false;
    // Held to the end: the queue's reference may be the last one.
    const TimerRef queued = queued_ ? RunLoop::main().dequeue(*this) : nullptr;
    // What the block holds goes at once, not when the loop next reaches the
    // timer (which may be far off or never).
    if (firing_ == 0) releaseBlock();
}

void Timer::releaseBlock() {
    // Moved out first: what the block holds may reach back into this timer
    // as it is destroyed.
    Block dropped = std::move(block_);
    block_ = nullptr;
}

RunLoop::RunLoop() = default;

RunLoop& RunLoop::main() {
    static RunLoop* const loop = new RunLoop;  // never destroyed, see WindowServer::shared()
    return *loop;
}

TimerRef RunLoop::scheduledTimer(double interval, bool repeats, Timer::Block block) {
    // A zero or negative interval would tick forever at one instant.
    Nanoseconds step = secondsToNanoseconds(interval);
    if (step <= 0) step = 100'000;  // 0.1 ms, the platform's floor
    TimerRef timer(new Timer(now_, step, repeats, std::move(block), seq_++));
    enqueue(timer);
    return timer;
}

void RunLoop::enqueue(const TimerRef& timer) {
    queue_.insert(Entry{timer->next_, timer->seq_, timer, nullptr});
    timer->queued_ = true;
}

TimerRef RunLoop::dequeue(Timer& timer) {
    // A timer's tick is queued under its next fire date and its own number.
    timer.queued_ = false;
    const auto it = queue_.find(Entry{timer.next_, timer.seq_, nullptr, nullptr});
    if (it == queue_.end()) return nullptr;
    TimerRef held = it->timer;
    queue_.erase(it);
    return held;
}

void RunLoop::async(std::function<void()> call) { asyncAfter(0, std::move(call)); }

void RunLoop::asyncAfter(double delay, std::function<void()> call) {
    queue_.insert(Entry{now_ + secondsToNanoseconds(delay), seq_++, nullptr,
                        std::make_shared<std::function<void()>>(std::move(call))});
}

void RunLoop::advance(double seconds) { advanceTo(now_ + secondsToNanoseconds(seconds)); }

void RunLoop::advanceTo(Nanoseconds when) {
    if (when < now_) when = now_;
    runUntil(when);
    now_ = when;
}

void RunLoop::drain() { runUntil(now_); }

void RunLoop::runUntil(Nanoseconds when) {
    while (!queue_.empty() && queue_.begin()->when <= when) {
        // Taken out whole and put back for the next tick, so that a
        // repeating timer's tick allocates nothing.
        auto node = queue_.extract(queue_.begin());
        Entry& entry = node.value();
        now_ = entry.when;
        if (entry.timer) {
            const TimerRef timer = entry.timer;
            Timer& t = *timer;
            t.queued_ = false;
            if (!t.valid_) continue;
            ++t.ticks_;
            t.next_ = t.start_ + (t.ticks_ + 1) * t.interval_;
            if (t.repeats_) {
                entry.when = t.next_;
                queue_.insert(std::move(node));
                t.queued_ = true;
            }
            t.fire();
        } else if (entry.call) {
            (*entry.call)();
        }
    }
}

std::size_t RunLoop::pendingTimers() const {
    std::size_t n = 0;
    for (const Entry& entry : queue_) n += entry.timer && entry.timer->isValid();
    return n;
}

void RunLoop::reset() {
    // Taken out first: each timer's invalidation would reach into the queue.
    std::set<Entry> dropped;
    dropped.swap(queue_);
    for (const Entry& entry : dropped) {
        if (!entry.timer) continue;
        entry.timer->queued_ = false;
        entry.timer->invalidate();
    }
    now_ = 0;
    seq_ = 0;
}

}  // namespace platform
