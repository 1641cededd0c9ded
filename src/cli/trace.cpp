/*
 * Turns the session's journal entries into one of two traces and records the session into it.
 * JsonTrace writes each entry as one JSON line; event and scroll entries, which a held key
 * produces in bulk, take a direct path that is compared once per kind with the library's output
 * before it is trusted. ReadableTrace writes indented text and folds repeated scroll events and
 * key repeats into counted sums, which it flushes before any other line so the order holds.
 * SessionRecorder becomes the journal's sink for its lifetime, forwards every entry to the view,
 * and after each key Pagrove receives compares Pagrove's state with the last look to note starts,
 * mode changes, engagement and scrolls that never happened. exactNumber and windowLabel are shared
 * with the steps' messages.
 */
#include "cli/trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "app/app_core.h"
#include "app/app_delegate.h"
#include "engine/pagrove_engine.h"
#include "platform/appkit/application.h"
#include "platform/appkit/window.h"
#include "platform/services/global_shortcuts.h"
#include "platform/services/key_mapper.h"
#include "platform/sim/desktop.h"
#include "platform/sim/keyboard.h"

using namespace platform;
using namespace platform::sim;

// Whole values under 1e15 print as integers (3.0 gives "3", -0.0 gives "0"); NaN and the
// infinities get words. Anything else prints the shortest digits that read back as the same
// double. Those digits are plain for magnitudes from 1e-6 up to 1e15 and in general form outside
// that range, so 0.8 gives "0.8".
std::string exactNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Fixed notation here has at most 15 integer digits plus a short fraction, and the general
    // form is shorter still, so 64 characters are enough.
    char buffer[64];
    const double magnitude = std::fabs(value);
    // The 1e15 bound also keeps the cast to int64 in range.
    if (magnitude < 1e15 && value == std::trunc(value))
        return std::to_string(static_cast<std::int64_t>(value));
    // Shortest digits that read back as the same double; plain notation for
    // everything a coordinate or an opacity is likely to be.
    const auto format = magnitude < 1e15 && magnitude >= 1e-6 ? std::chars_format::fixed : std::chars_format::general;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, result.ptr);
}

namespace {

std::string point(CGPoint p) { return "(" + exactNumber(p.x) + ", " + exactNumber(p.y) + ")"; }

std::string placeAndSize(const CGRect& r) {
    return "at " + point(r.origin) + " size " + exactNumber(r.size.width) + " x " + exactNumber(r.size.height);
}

std::string seconds(Nanoseconds ns) { return exactNumber(static_cast<double>(ns) / 1e9) + "s"; }

// A key the mapper cannot name is written "code:N", which a step also accepts, so the trace's text
// can be pasted back as a step.
std::string keyName(CGKeyCode code) {
    if (auto key = KeyMapper::shared().keyForCode(code)) return std::string(layoutKeyName(*key));
    // As a step names a key that has no name.
    return "code:" + std::to_string(code);
}

// The order is fixed, so shift and command always come out as "shift+command+" whichever was
// pressed first.
std::string modifierPrefix(CGEventFlags flags) {
    std::string out;
    if (flags & kCGEventFlagMaskSecondaryFn) out += "fn+";
    if (flags & kCGEventFlagMaskControl) out += "control+";
    if (flags & kCGEventFlagMaskAlternate) out += "option+";
    if (flags & kCGEventFlagMaskShift) out += "shift+";
    if (flags & kCGEventFlagMaskCommand) out += "command+";
    return out;
}

// A key as a step writes it to give this event: the Fn mark the hardware
// puts on the arrows, the navigation and the function keys of itself is
// left out, so `tap pageDown` is traced pageDown, and a laptop's
// fn+downArrow shows as the pageDown it sends. A name the trace prints,
// written in a step, gives the same event.
std::string keyAsWritten(CGKeyCode code, CGEventFlags flags) {
    // hardwareEvent with no modifiers tells whether the key carries Fn by itself. Only then is the
    // flag dropped, so fn+pageDown shows as pageDown while fn+j keeps its "fn+".
    if ((flags & kCGEventFlagMaskSecondaryFn) &&
        (Keyboard::hardwareEvent(code, 0).modifiers & kCGEventFlagMaskSecondaryFn))
        flags &= ~kCGEventFlagMaskSecondaryFn;
    return modifierPrefix(flags) + keyName(code);
}

// A negative pid (no receiver) is "nobody". Our own process is always "Pagrove", and an unknown or
// unnamed pid falls back to "pid N".
std::string appName(pid_t pid) {
    if (pid < 0) return "nobody";
    if (const auto* app = Desktop::current().app(pid)) {
        if (app->isSelf) return "Pagrove";
        if (app->name && !app->name->empty()) return *app->name;
    }
    return "pid " + std::to_string(pid);
}

// A value outside the listed outcomes gives an empty text rather than failing.
const char* outcomeText(KeyOutcome outcome) {
    switch (outcome) {
        case KeyOutcome::menu: return "taken by the open menu";
        case KeyOutcome::shortcut: return "taken as the global shortcut";
        case KeyOutcome::monitor: return "handled and swallowed by the key monitor";
        case KeyOutcome::keyEquivalent: return "taken by a key equivalent of the main menu";
        case KeyOutcome::window: return "reached the key window";
        case KeyOutcome::application: return "reached the application, which has no key window";
        case KeyOutcome::cancelOperation: return "cancelled the key window";
        case KeyOutcome::defaultButton: return "pressed the default button";
        case KeyOutcome::otherApplication: return "typed into it";
        case KeyOutcome::nobody: return "nobody received it";
    }
    return "";
}

// Any type not listed here is printed as plain "event".
const char* eventName(CGEventType type) {
    switch (type) {
        case kCGEventNull: return "null event";
        case kCGEventLeftMouseDown: return "left mouse down";
        case kCGEventLeftMouseUp: return "left mouse up";
        case kCGEventRightMouseDown: return "right mouse down";
        case kCGEventRightMouseUp: return "right mouse up";
        case kCGEventMouseMoved: return "mouse moved";
        case kCGEventLeftMouseDragged: return "left mouse dragged";
        case kCGEventRightMouseDragged: return "right mouse dragged";
        case kCGEventKeyDown: return "key down";
        case kCGEventKeyUp: return "key up";
        case kCGEventFlagsChanged: return "flags changed";
        case kCGEventScrollWheel: return "scroll";
        case kCGEventOtherMouseDown: return "other mouse down";
        case kCGEventOtherMouseUp: return "other mouse up";
        case kCGEventOtherMouseDragged: return "other mouse dragged";
    }
    return "event";
}

// The fields an event has beyond its type and place, when they are set.
std::string eventExtras(const EventEntry& e) {
    std::string out;
    if (e.userData != 0) out += ", user data " + std::to_string(e.userData);
    // The flags are written in lowercase hexadecimal without leading zeros.
    if (e.flags != 0) out += ", flags 0x" + [&] {
        char b[24];
        return std::string(b, std::to_chars(b, b + sizeof b, e.flags, 16).ptr);
    }();
    // Tap 0 is left out. Taps 1 and 2 get names, and any other tap is given by its number.
    if (e.tap == 1) out += ", session tap";
    else if (e.tap == 2) out += ", annotated session tap";
    else if (e.tap != 0) out += ", tap " + std::to_string(e.tap);
    if (e.isRepeat) out += ", repeat";
    if (e.mouseButton != 0) out += ", button " + std::to_string(e.mouseButton);
    return out;
}

// Two scroll events fold into one sum only when every field here matches. The entry's time and
// sequence are not compared, so events at different moments still fold together.
bool sameEvent(const EventEntry& a, const EventEntry& b) {
    return a.type == b.type && a.tap == b.tap && a.location == b.location && a.wheel1 == b.wheel1 &&
           a.wheel2 == b.wheel2 && a.wheel3 == b.wheel3 && a.wheelCount == b.wheelCount && a.units == b.units && a.userData == b.userData &&
           a.keyCode == b.keyCode && a.flags == b.flags && a.isRepeat == b.isRepeat && a.mouseButton == b.mouseButton;
}

// The receiver and the outcome count too, so a repeat that is taken differently starts a new sum.
bool sameKey(const KeyEntry& a, const KeyEntry& b) {
    return a.keyCode == b.keyCode && a.flags == b.flags && a.keyDown == b.keyDown && a.isRepeat == b.isRepeat &&
           a.posted == b.posted && a.receiver == b.receiver && a.outcome == b.outcome;
}

}  // namespace

// Number 0 means no window. Our own windows are found by their type first, then by what the core
// and the delegate hold. Any other window takes its title (the given one wins over the desktop's)
// and, when another application owns it, that application's name.
std::string windowLabel(std::uint32_t number, const std::string& title) {
    if (number == 0) return "no window";
    // By what the window is, not by who holds it: at launch the overlay
    // exists before the core keeps it.
    NSWindow* ours = WindowServer::shared().windowWithNumber(number);
    // An unknown number yields a null window, and both casts then fail, so the lookup goes on to
    // the core's windows.
    if (dynamic_cast<TheCanvasProtocol*>(ours)) return "overlay (window " + std::to_string(number) + ")";
    if (dynamic_cast<HazeOverWindow*>(ours)) return "dimming panel (window " + std::to_string(number) + ")";
    auto& core = AppCore::shared();
    if (core.theCanvas && core.theCanvas->windowNumber() == number) return "overlay (window " + std::to_string(number) + ")";
    if (core.pagroveEngine && core.pagroveEngine->hazeOverWindow().windowNumber() == number)
        return "dimming panel (window " + std::to_string(number) + ")";
    if (auto delegate = std::dynamic_pointer_cast<AppDelegate>(NSApplication::shared().delegate()))
        if (delegate->hasSplashScreenWindow() && delegate->splashScreenWindow().windowNumber() == number)
            return "permission panel (window " + std::to_string(number) + ")";
    std::string label = "window " + std::to_string(number);
    std::string name = title;
    pid_t owner = -1;
    // The first desktop window with the number supplies the title and the owner; if none has it,
    // the owner stays -1 and no "of" is added.
    for (const auto& w : Desktop::current().windows)
        if (w.number == number) {
            if (name.empty()) name = w.title;
            owner = w.owner;
            break;
        }
    if (!name.empty()) label += " \"" + name + "\"";
    if (owner >= 0 && owner != Desktop::current().selfPid()) label += " of " + appName(owner);
    return label;
}

namespace {

// Gives, for example, "posted shift+… down -> Pagrove: reached the key window". "posted" appears
// only for keys posted as events, and "repeat" replaces "down" for auto-repeats.
std::string keyText(const KeyEntry& k) {
    return std::string(k.posted ? "posted " : "") + keyAsWritten(k.keyCode, k.flags) +
           (k.keyDown ? (k.isRepeat ? " repeat" : " down") : " up") + " -> " + appName(k.receiver) + ": " +
           outcomeText(k.outcome);
}

std::string areaText(const ScrollEntry& s) {
    std::string out = "area at " + point(s.frame.origin);
    if (!s.elementName.empty()) out += " (\"" + s.elementName + "\")";
    return out;
}

std::string windowText(const WindowEntry& w) {
    const std::string label = windowLabel(w.number, w.title);
    auto place = [&] {
        std::string out = "place " + std::to_string(w.index);
        // A nonzero `above` names the window this one sits under. Zero prints "in front".
        out += w.above ? ", below " + windowLabel(w.above) : ", in front";
        return out;
    };
    switch (w.change) {
        case WindowChange::shown:
            return label + " shows " + placeAndSize(w.bounds) + ", level " + std::to_string(w.level) + ", opacity " +
                   exactNumber(w.alpha) + ", " + place();
        case WindowChange::hidden: return label + " hidden";
        case WindowChange::moved: return label + " moved " + placeAndSize(w.bounds);
        case WindowChange::ordered: return label + " ordered: " + place();
        case WindowChange::level: return label + " level " + std::to_string(w.level);
        case WindowChange::alpha: return label + " opacity " + exactNumber(w.alpha);
        case WindowChange::fade:
            return label + " fades from " + exactNumber(w.fadeFrom) + " to " + exactNumber(w.fadeTo) + " over " +
                   exactNumber(w.fadeDuration) + "s";
        case WindowChange::key: return label + " became key";
        case WindowChange::resignedKey: return label + " resigned key";
        case WindowChange::closed: return label + " closed";
    }
    return label;
}

}  // namespace

// --- JSON -------------------------------------------------------------------

namespace {

// The dump has no indentation, so each entry stays on one line.
std::string jsonText(const nlohmann::json& j) {
    // Texts from other applications, scripts or folder names may hold bytes
    // that are not UTF-8: each such byte becomes U+FFFD rather than stopping
    // the trace. Invisible characters (an override, a byte-order mark) are
    // written as JSON escapes, so the line shows what it holds.
    return printableJson(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Writes one line into a buffer that is known to be large enough: literal
// pieces are copied by their known length, numbers formatted in place.
class LineWriter {
public:
    // Nothing here checks bounds: the caller must have reserved room for the whole line with
    // JsonTrace::room first. Each integer may take up to 24 characters.
    LineWriter(char* at, JsonNumberCache& numbers) : begin_(at), at_(at), numbers_(numbers) {}
    template <std::size_t N>
    void literal(const char (&text)[N]) {
        std::memcpy(at_, text, N - 1);
        at_ += N - 1;
    }
    void raw(std::string_view text) {
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    template <class Integer>
    void integer(Integer v) {
        at_ = std::to_chars(at_, at_ + 24, v).ptr;
    }
    // A coordinate as the journal's JSON has it: whole numbers as integers,
    // anything else as the library prints the double.
    void coordinate(double v) {
        // `v == v` rejects NaN. A whole value within ±2^53 prints as an integer (12.0 gives "12"),
        // and anything else takes the cached library text (12.5 gives "12.5").
        if (v == v && v >= -9007199254740992.0 && v <= 9007199254740992.0 &&
            static_cast<double>(static_cast<std::int64_t>(v)) == v)
            integer(static_cast<std::int64_t>(v));
        else
            raw(numbers_.text(v));
    }
    void point(CGPoint p) {
        literal("{\"x\":");
        coordinate(p.x);
        literal(",\"y\":");
        coordinate(p.y);
        *at_++ = '}';
    }
    // The keys are written in sorted order, as the library's default object keeps them, so the
    // direct line can match its dump byte for byte.
    void rect(const CGRect& r) {
        literal("{\"height\":");
        coordinate(r.size.height);
        literal(",\"width\":");
        coordinate(r.size.width);
        literal(",\"x\":");
        coordinate(r.origin.x);
        literal(",\"y\":");
        coordinate(r.origin.y);
        *at_++ = '}';
    }
    std::size_t length() const { return static_cast<std::size_t>(at_ - begin_); }

private:
    char* begin_;
    char* at_;
    JsonNumberCache& numbers_;
};

// The most an event or scroll line takes besides its element name: some 40
// numbers of at most 24 characters and the field names.
constexpr std::size_t kDirectLineRoom = 2048;

// A name as a JSON string: printable ASCII without quotes or backslashes is
// copied as it is; anything else goes through the library.
bool plainJsonText(std::string_view text) {
    // Where char is signed, bytes from 0x80 up are negative and fail the `< 0x20` test, so
    // non-ASCII text always goes through the library.
    for (const char c : text)
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
    return true;
}

}  // namespace

// A held key posts thousands of events a second, each an event and a scroll
// entry: those two are written directly, in the very form the journal's
// own JSON has (keys in order, numbers alike). The first of each kind is
// checked against it; should they ever differ, the direct form is dropped.
std::size_t JsonTrace::writeDirect(const JournalEntry& entry) {
    // Returns the line's length, including its newline. Zero means the entry is of another kind
    // and must go through the library.
    if (const auto* e = entry.get<EventEntry>()) {
        room(kDirectLineRoom);
        LineWriter w(buffer_.get(), numbers_);
        w.literal("{\"flags\":");
        w.integer(static_cast<std::int64_t>(e->flags));
        w.literal(",\"keyCode\":");
        w.integer(e->keyCode);
        w.literal(",\"kind\":\"event\",\"location\":");
        w.point(e->location);
        w.literal(",\"mouseButton\":");
        w.integer(e->mouseButton);
        // The repeat value and the next key's name share one literal, so each case costs a single
        // copy.
        if (e->isRepeat) w.literal(",\"repeat\":true,\"sequence\":");
        else w.literal(",\"repeat\":false,\"sequence\":");
        w.raw(sequence_.text(entry.sequence));
        w.literal(",\"tap\":");
        w.integer(e->tap);
        w.literal(",\"time\":");
        // A nonnegative time goes through CountingDigits, which is cheap when times repeat or step
        // by one. A negative time is formatted in full.
        if (entry.time >= 0) w.raw(time_.text(static_cast<std::uint64_t>(entry.time)));
        else w.integer(entry.time);
        w.literal(",\"type\":");
        w.integer(static_cast<std::int64_t>(e->type));
        // Units 1 are "line", and every other value is written "pixel".
        if (e->units == 1) w.literal(",\"units\":\"line\",\"userData\":");
        else w.literal(",\"units\":\"pixel\",\"userData\":");
        w.integer(e->userData);
        w.literal(",\"wheel1\":");
        w.integer(e->wheel1);
        w.literal(",\"wheel2\":");
        w.integer(e->wheel2);
        w.literal(",\"wheel3\":");
        w.integer(e->wheel3);
        w.literal(",\"wheelCount\":");
        w.integer(e->wheelCount);
        w.literal("}\n");
        return w.length();
    }
    if (const auto* s = entry.get<ScrollEntry>()) {
        const bool plainName = plainJsonText(s->elementName);
        // A name that is not plain is quoted and escaped by the library up front, so its exact
        // length is known when the room is reserved.
        const std::string quotedName = plainName ? std::string() : jsonText(s->elementName);
        room(kDirectLineRoom + (plainName ? s->elementName.size() + 2 : quotedName.size()));
        LineWriter w(buffer_.get(), numbers_);
        w.literal("{\"element\":");
        w.integer(s->element);
        w.literal(",\"elementName\":");
        if (plainName) {
            w.literal("\"");
            w.raw(s->elementName);
            w.literal("\"");
        } else {
            w.raw(quotedName);
        }
        w.literal(",\"frame\":");
        w.rect(s->frame);
        w.literal(",\"kind\":\"scroll\",\"offsetAfter\":");
        w.point(s->offsetAfter);
        w.literal(",\"offsetBefore\":");
        w.point(s->offsetBefore);
        w.literal(",\"pid\":");
        w.integer(s->pid);
        w.literal(",\"sequence\":");
        w.raw(sequence_.text(entry.sequence));
        w.literal(",\"time\":");
        if (entry.time >= 0) w.raw(time_.text(static_cast<std::uint64_t>(entry.time)));
        else w.integer(entry.time);
        w.literal(",\"window\":");
        w.integer(s->window);
        w.literal("}\n");
        return w.length();
    }
    return 0;
}

// A direct-mapped cache of number texts, keyed on the double's bits. A slot that is empty or holds
// other bits is refilled from the library's dump, overwriting whatever value shared that slot.
std::string_view JsonNumberCache::text(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Folding the high bits into the low ones spreads doubles that differ only in their upper bits
    // across the slots.
    Slot& slot = slots_[(bits ^ bits >> 21 ^ bits >> 42) % kSlots];
    if (!slot.used || slot.bits != bits) {
        const std::string text = nlohmann::json(v).dump();
        slot.used = true;
        slot.bits = bits;
        // A text longer than the slot is cut to the slot's size.
        slot.length = static_cast<std::uint8_t>(std::min(text.size(), sizeof slot.text));
        std::memcpy(slot.text, text.data(), slot.length);
    }
    return {slot.text, slot.length};
}

// When v is the previous value plus one, the digits are bumped in place: "129" becomes "130" by
// turning the trailing 9s into 0s and raising the digit before them. An all-9 string such as "999"
// needs another digit, so it falls through to a full reformat.
std::string_view CountingDigits::text(std::uint64_t v) {
    if (v == value_ + 1) {
        int i = length_ - 1;
        while (i >= 0 && digits_[i] == '9') digits_[i--] = '0';
        if (i >= 0) {
            ++digits_[i];
            value_ = v;
            return {digits_, length_};
        }
    }
    // An unchanged value returns the digits as they stand; any other jump is reformatted.
    if (v != value_) {
        length_ = static_cast<std::uint8_t>(std::to_chars(digits_, digits_ + sizeof digits_, v).ptr - digits_);
        value_ = v;
    }
    return {digits_, length_};
}

// The buffer at least doubles when it grows. Its old contents are dropped, which suits callers
// that always write a fresh line from the start.
void JsonTrace::room(std::size_t bytes) {
    if (bytes <= capacity_) return;
    capacity_ = std::max(bytes, 2 * capacity_);
    buffer_ = std::make_unique<char[]>(capacity_);
}

// Gives the direct form of an entry without the per-kind check, and without its newline. For other
// kinds it clears `out` and returns false.
bool JsonTrace::direct(const JournalEntry& entry, std::string& out) {
    const std::size_t length = writeDirect(entry);
    if (length == 0) {
        out.clear();
        return false;
    }
    out.assign(buffer_.get(), length - 1);   // without the line's end
    return true;
}

void JsonTrace::entry(const JournalEntry& entry) {
    const auto kind = static_cast<std::size_t>(entry.kind);
    // Kinds outside the flag arrays, and kinds whose direct form once failed to match, always go
    // through the library.
    if (kind < directChecked_.size() && directWorks_[kind]) {
        if (const std::size_t length = writeDirect(entry)) {
            if (directChecked_[kind]) {
                out_.write(buffer_.get(), static_cast<std::streamsize>(length));
                return;
            }
            directChecked_[kind] = true;
            // The first direct line of a kind is compared, without its newline, to the library's
            // line. On a mismatch that kind uses the library from then on, and this entry falls
            // through to it too.
            directWorks_[kind] = std::string_view(buffer_.get(), length - 1) == jsonText(toJson(entry));
            if (directWorks_[kind]) {
                out_.write(buffer_.get(), static_cast<std::streamsize>(length));
                return;
            }
        }
    }
    // line_ is a member, so its capacity carries over from one line to the next.
    line_ = jsonText(toJson(entry));
    line_ += '\n';
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

// --- readable ---------------------------------------------------------------

// Names and texts come from desktop files, scripts and other applications:
// escaped at the one place lines are written, so none can start a line or
// reach the terminal as a control sequence.
void ReadableTrace::line(const std::string& text) { out_ << "    " << printableText(text) << '\n'; }

// Any scroll event still waiting for its area is settled as having reached none. The open sums are
// then written in the order they were opened.
void ReadableTrace::flush() {
    settlePendingEvent(nullptr);
    for (const Sum& s : sums_) line(describe(s));
    sums_.clear();
}

void ReadableTrace::settlePendingEvent(const ScrollEntry* area) {
    if (!pendingEvent_) return;
    pendingEvent_ = false;
    addScroll(pending_, area);
}

// An event joins the first sum with the same event, the same reached-or-not, and the same element.
// The sum keeps the first offsetBefore and the latest offsetAfter, so the line shows the whole
// movement.
void ReadableTrace::addScroll(const EventEntry& event, const ScrollEntry* area) {
    for (Sum& s : sums_) {
        if (s.kind != JournalEntry::Kind::event || !sameEvent(s.event, event) || s.reachedArea != (area != nullptr))
            continue;
        if (area && s.area.element != area->element) continue;
        ++s.count;
        if (area) s.area.offsetAfter = area->offsetAfter;
        return;
    }
    // With kOpenSums sums open, the oldest is written out and closed to make room.
    if (sums_.size() == kOpenSums) {
        line(describe(sums_.front()));
        sums_.erase(sums_.begin());
    }
    // The fields go in order: kind, event, whether an area was reached, that area, the key, and a
    // count of 1.
    Sum s{JournalEntry::Kind::event, event, area != nullptr, area ? *area : ScrollEntry{}, {}, 1};
    sums_.push_back(std::move(s));
}

// Key repeats fold the same way, one sum per distinct key entry.
void ReadableTrace::addRepeat(const KeyEntry& key) {
    for (Sum& s : sums_)
        if (s.kind == JournalEntry::Kind::key && sameKey(s.key, key)) {
            ++s.count;
            return;
        }
    if (sums_.size() == kOpenSums) {
        line(describe(sums_.front()));
        sums_.erase(sums_.begin());
    }
    sums_.push_back(Sum{JournalEntry::Kind::key, {}, false, {}, key, 1});
}

// For example, a sum of 3 events with wheelCount 2, wheel2 0, wheel1 -5 in pixels at (100, 200)
// reads "3 scroll events of 2 wheels (0, -5) px at (100, 200)". The area's part follows.
std::string ReadableTrace::describe(const Sum& s) const {
    // The "×N" mark appears only once a key has repeated more than once.
    if (s.kind == JournalEntry::Kind::key) return keyText(s.key) + (s.count > 1 ? " ×" + std::to_string(s.count) : "");
    const EventEntry& e = s.event;
    // The deltas as across and down, like every point here: wheel 2, then wheel 1.
    std::string out = std::to_string(s.count) + (s.count == 1 ? " scroll event" : " scroll events") + " of " +
                      std::to_string(e.wheelCount) + (e.wheelCount == 1 ? " wheel (" : " wheels (") +
                      std::to_string(e.wheel2) + ", " + std::to_string(e.wheel1) +
                      (e.wheel3 ? ", wheel 3 " + std::to_string(e.wheel3) : "") + (e.units == 1 ? ") lines" : ") px") +
                      " at " + point(e.location) + eventExtras(e);
    if (!s.reachedArea) return out + ", reached no area";
    // Equal offsets before and after mean the area was reached but did not move, for instance at
    // the end of its content.
    if (s.area.offsetBefore == s.area.offsetAfter)
        return out + ", " + areaText(s.area) + " stays at " + point(s.area.offsetAfter);
    return out + ", " + areaText(s.area) + " scrolled to " + point(s.area.offsetAfter);
}

// Each alternative of the entry's variant gets its own wording. Any alternative not tested here is
// printed as "topic: text".
std::string ReadableTrace::describe(const JournalEntry& entry) const {
    return std::visit(
        [&](const auto& f) -> std::string {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, EventEntry>) {
                std::string out = "posted " + std::string(eventName(f.type));
                if (f.type == kCGEventKeyDown || f.type == kCGEventKeyUp || f.type == kCGEventFlagsChanged)
                    out += " " + keyAsWritten(f.keyCode, f.flags) + " (" + std::to_string(f.keyCode) + ")";
                return out + " at " + point(f.location) + eventExtras(f);
            } else if constexpr (std::is_same_v<T, PointerEntry>) {
                return "pointer " + std::string(f.warped ? "warped" : "moved") + " to " + point(f.to);
            } else if constexpr (std::is_same_v<T, ScrollEntry>) {
                return areaText(f) + " scrolled from " + point(f.offsetBefore) + " to " + point(f.offsetAfter);
            } else if constexpr (std::is_same_v<T, WriteEntry>) {
                std::string out = "wrote " + f.attribute + " = " + f.value + " in " + appName(f.pid);
                if (!f.elementName.empty()) out += " (\"" + f.elementName + "\")";
                if (f.code != 0) out += ", answered " + std::to_string(f.code);
                return out;
            } else if constexpr (std::is_same_v<T, NotificationEntry>) {
                std::string out = "posted " + f.name + " (" + centreName(f.centre);
                if (!f.sender.empty()) out += ", from " + f.sender;
                if (f.hasUserInfo) {
                    out += ", user info {";
                    for (std::size_t i = 0; i < f.userInfoKeys.size(); ++i) out += (i ? ", " : "") + f.userInfoKeys[i];
                    out += "}";
                }
                if (f.deliverImmediately) out += ", immediately";
                return out + "), reached " + std::to_string(f.deliveries) +
                       (f.deliveries == 1 ? " observer" : " observers");
            } else if constexpr (std::is_same_v<T, UrlEntry>) {
                return "opened " + f.text + (f.handled ? "" : " (no application handles it)");
            } else if constexpr (std::is_same_v<T, WindowEntry>) {
                return windowText(f);
            } else if constexpr (std::is_same_v<T, ApplicationEntry>) {
                const std::string name = f.name.empty() ? appName(f.pid) : f.name;
                return name + " " + changeName(f.change);
            } else if constexpr (std::is_same_v<T, MenuEntry>) {
                switch (f.change) {
                    case MenuChange::opened: return "menu opened: " + f.path;
                    case MenuChange::chosen: return "chose " + f.path;
                    case MenuChange::closed: return "menu closed: " + f.path;
                    case MenuChange::draggedOut: return "dragged out: " + f.path;
                }
                return f.path;
            } else if constexpr (std::is_same_v<T, KeyEntry>) {
                return keyText(f);
            } else if constexpr (std::is_same_v<T, ViewEntry>) {
                return windowLabel(f.window) + (f.change == ViewChange::added ? ": added " : ": removed ") +
                       f.description + " " + placeAndSize(f.screenBounds);
            } else {
                return f.topic + ": " + f.text;
            }
        },
        entry.data);
}

// A scroll-wheel event is held back until the next entry arrives. If that entry is a scroll, it is
// the area the event reached; anything else settles the event with no area. Key-down repeats fold
// into sums. Every other entry first flushes the open sums, so the lines keep their order.
void ReadableTrace::entry(const JournalEntry& entry) {
    using K = JournalEntry::Kind;
    if (entry.kind == K::scroll) {
        // The area a scroll event reached comes right after the event.
        if (pendingEvent_) {
            pendingEvent_ = false;
            addScroll(pending_, &entry.as<ScrollEntry>());
            return;
        }
    } else {
        settlePendingEvent(nullptr);
    }
    if (const auto* event = entry.get<EventEntry>(); event && event->type == kCGEventScrollWheel) {
        pendingEvent_ = true;
        pending_ = *event;
        return;
    }
    if (const auto* key = entry.get<KeyEntry>(); key && key->keyDown && key->isRepeat) {
        addRepeat(*key);
        return;
    }
    flush();
    if (const auto* note = entry.get<NoteEntry>(); note && note->topic == "step") {
        // "line N: STEP" from a script, "step N: STEP" from --steps; the
        // launch has no place.
        std::string step = note->text;
        if (step.rfind("line ", 0) == 0 || step.rfind("step ", 0) == 0)
            if (auto colon = step.find(": "); colon != std::string::npos) step.erase(0, colon + 2);
        out_ << seconds(entry.time) << "  " << printableText(step) << '\n';
        return;
    }
    line(describe(entry));
}

void ReadableTrace::finish() {
    flush();
    out_.flush();
}

// JSON lines when `json` is set; the readable trace otherwise.
std::unique_ptr<JournalView> makeJournalView(bool json, std::ostream& out) {
    if (json) return std::make_unique<JsonTrace>(out);
    return std::make_unique<ReadableTrace>(out);
}

// --- the session's side -------------------------------------------------------

SessionRecorder::SessionRecorder(JournalView& view) : view_(view) {
    // The journal's own keeping and the desktop's logs are saved and switched off while recording,
    // and the sink is installed. The starting state is taken last, so the first comparison starts
    // from the state at the moment of construction.
    auto& journal = Journal::current();
    auto& desktop = Desktop::current();
    keptEntries_ = journal.keeping();
    keptEvents_ = desktop.keepPostedEvents;
    loggedCalls_ = desktop.logCalls;
    keptKeys_ = desktop.keepKeyDeliveries;
    journal.setKeeping(false);
    desktop.keepPostedEvents = false;
    desktop.logCalls = false;
    desktop.keepKeyDeliveries = false;
    journal.setSink([this](const JournalEntry& entry) { receive(entry); });
    state_ = look();
}

// The sink is removed before anything else, so no entry reaches the view after it is finished. The
// saved settings are then restored.
SessionRecorder::~SessionRecorder() {
    auto& journal = Journal::current();
    auto& desktop = Desktop::current();
    journal.setSink(nullptr);
    journal.setKeeping(keptEntries_);
    desktop.keepPostedEvents = keptEvents_;
    desktop.logCalls = loggedCalls_;
    desktop.keepKeyDeliveries = keptKeys_;
    view_.finish();
}

// The view and checkState may record notes, which arrive here again through the sink. While busy_
// is set, those wait in order and are handed on by the same loop, one by one.
void SessionRecorder::receive(const JournalEntry& entry) {
    if (busy_) {
        waiting_.push_back(entry);
        return;
    }
    busy_ = true;
    const JournalEntry* next = &entry;
    JournalEntry held;
    for (;;) {
        view_.entry(*next);
        // Only keys that Pagrove itself received can change its state, so only they trigger a
        // fresh look.
        if (const auto* key = next->get<KeyEntry>(); key && key->receiver >= 0 && key->receiver == Desktop::current().selfPid()) {
            lastKeyUp_ = !key->keyDown;
            checkState();
        } else if (const auto* event = next->get<EventEntry>(); event && event->type == kCGEventScrollWheel) {
            // wheels_ counts the scroll events posted, for the check in checkState that tells
            // whether anything scrolled since a press.
            ++wheels_;
        } else if (const auto* window = next->get<WindowEntry>();
                   window && window->change == WindowChange::fade && window->fadeTo == 0 && !state_.engaged &&
                   dynamic_cast<HazeOverWindow*>(WindowServer::shared().windowWithNumber(window->number))) {
            // The dimming panel fades out while nothing was engaged: a toggle
            // found no area to outline and only flashed it.
            note("engagement", "no scroll areas found: only the dimming panel flashes");
        }
        if (waiting_.empty()) break;
        // The entry is moved out before it is popped, since the queue may grow while it is
        // handled.
        held = std::move(waiting_.front());
        waiting_.pop_front();
        next = &held;
    }
    busy_ = false;
}

void SessionRecorder::step(const std::string& place, const std::string& text) {
    note("step", place.empty() ? text : place + ": " + text);
}

void SessionRecorder::note(const std::string& topic, const std::string& text) {
    Journal::current().record(NoteEntry{topic, text});
}

void SessionRecorder::error(const std::string& problem) {
    // The third field marks the note as an error.
    Journal::current().record(NoteEntry{"session", "error: " + problem, true});
}

// Entries still queued from the interrupted loop are written out, then the view is finished.
void SessionRecorder::stopped(const std::string& message) {
    error("Pagrove stopped: " + message);
    // The stop may come while an entry is being handed on: what waits is
    // handed on now, as nothing returns to that loop.
    while (!waiting_.empty()) {
        const JournalEntry next = std::move(waiting_.front());
        waiting_.pop_front();
        view_.entry(next);
    }
    view_.finish();
}

SessionRecorder::State SessionRecorder::look() {
    State s;
    auto& core = AppCore::shared();
    s.coreStarted = core.pagroveEngine != nullptr;
    // Keyboard handling counts as on only with the core started, the global shortcuts enabled and
    // a key monitor installed.
    s.keyboardHandling = s.coreStarted && GlobalShortcuts::shared().isEnabled() && keyMonitor.has_value();
    if (core.pagroveEngine) {
        const PagroveEngine& engine = *core.pagroveEngine;
        s.mode = static_cast<int>(engine.mode());
        s.engaged = core.theCanvas && core.theCanvas->isVisible();
        s.areas = engine.targets().count();
        // Looked up, not scanned: each key costs the same over any number of areas.
        if (const auto& primary = engine.primaryTarget())
            if (const auto i = engine.targets().indexOf(*primary)) {
                // The primary area is numbered from 1, so 0 means none; checkState reports a new
                // primary only when it is above 0.
                s.primary = *i + 1;
                s.primaryPlace = placeAndSize(CGRect(primary->element.position(), primary->element.size()));
            }
    }
    s.scrolling = scrollTimer && scrollTimer->isValid();
    return s;
}

void SessionRecorder::checkState() {
    const State now = look();
    const State was = state_;
    state_ = now;
    // Notes come only from changes between the last look and this one. Keyboard handling "resumed"
    // needs the core to have been started already, so the start itself is not also reported as a
    // resume.
    if (!was.coreStarted && now.coreStarted) note("core", "started");
    if (was.keyboardHandling && !now.keyboardHandling) note("core", "keyboard handling stopped");
    if (was.coreStarted && !was.keyboardHandling && now.keyboardHandling) note("core", "keyboard handling resumed");
    if (now.mode != was.mode && now.mode >= 0)
        note("mode", now.mode == static_cast<int>(PagroveEngineMode::manual) ? "manual" : "auto");
    // Engaging with 3 areas notes "engaged, 3 areas outlined", and so does a change in the number
    // of areas while engaged. A change of primary is noted only when the count stays the same,
    // since a new count is noted already.
    if (now.engaged && (!was.engaged || now.areas != was.areas))
        note("engagement", "engaged, " + std::to_string(now.areas) + (now.areas == 1 ? " area outlined" : " areas outlined"));
    if (now.engaged && was.engaged && now.areas == was.areas && now.primary != was.primary && now.primary > 0)
        note("engagement", "primary: area " + std::to_string(now.primary) + " of " + std::to_string(now.areas) + " " +
                               now.primaryPlace);
    if (was.engaged && !now.engaged) note("engagement", "disengaged");

    // A new press while scrolling replaces the timer; what counts is whether
    // anything scrolled since scrolling began.
    if (watchingScroll_ && !now.scrolling) {
        watchingScroll_ = false;
        if (wheels_ == wheelsAtPress_)
            note("scroll", lastKeyUp_ ? "released before the first tick: nothing scrolled"
                                      : "stopped before the first tick: nothing scrolled");
    }
    // Watching starts when the timer becomes valid, with the wheel count at that moment as the
    // baseline.
    if (now.scrolling && !watchingScroll_) {
        watchingScroll_ = true;
        wheelsAtPress_ = wheels_;
    }
}
