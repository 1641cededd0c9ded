#include "cli/trace.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

#include "app/app_core.h"
#include "app/app_delegate.h"
#include "engine/pagrove_engine.h"
#include "platform/appkit/application.h"
#include "platform/appkit/window.h"
#include "platform/services/global_shortcuts.h"
#include "platform/services/key_mapper.h"
#include "platform/sim/desktop.h"

using namespace platform;
using namespace platform::sim;

std::string exactNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const double magnitude = std::fabs(value);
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

std::string keyName(CGKeyCode code) {
    if (auto key = KeyMapper::shared().keyForCode(code)) return std::string(layoutKeyName(*key));
    // As a step names a key that has no name.
    return "code:" + std::to_string(code);
}

std::string modifierPrefix(CGEventFlags flags) {
    std::string out;
    if (flags & kCGEventFlagMaskSecondaryFn) out += "fn+";
    if (flags & kCGEventFlagMaskControl) out += "control+";
    if (flags & kCGEventFlagMaskAlternate) out += "option+";
    if (flags & kCGEventFlagMaskShift) out += "shift+";
    if (flags & kCGEventFlagMaskCommand) out += "command+";
    return out;
}

std::string appName(pid_t pid) {
    if (pid < 0) return "nobody";
    if (const auto* app = Desktop::current().app(pid)) {
        if (app->isSelf) return "Pagrove";
        if (app->name && !app->name->empty()) return *app->name;
    }
    return "pid " + std::to_string(pid);
}

const char* outcomeText(KeyOutcome outcome) {
    switch (outcome) {
        case KeyOutcome::menu: return "taken by the open menu";
        case KeyOutcome::shortcut: return "taken as the global shortcut";
        case KeyOutcome::monitor: return "handled and swallowed by the key monitor";
        case KeyOutcome::window: return "reached the key window";
        case KeyOutcome::cancelOperation: return "cancelled the key window";
        case KeyOutcome::defaultButton: return "pressed the default button";
        case KeyOutcome::otherApplication: return "typed into it";
        case KeyOutcome::nobody: return "nobody received it";
    }
    return "";
}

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
    if (e.flags != 0) out += ", flags 0x" + [&] {
        char b[24];
        return std::string(b, std::to_chars(b, b + sizeof b, e.flags, 16).ptr);
    }();
    if (e.tap == 1) out += ", session tap";
    else if (e.tap == 2) out += ", annotated session tap";
    else if (e.tap != 0) out += ", tap " + std::to_string(e.tap);
    if (e.isRepeat) out += ", repeat";
    if (e.mouseButton != 0) out += ", button " + std::to_string(e.mouseButton);
    return out;
}

bool sameEvent(const EventEntry& a, const EventEntry& b) {
    return a.type == b.type && a.tap == b.tap && a.location == b.location && a.wheel1 == b.wheel1 &&
           a.wheel2 == b.wheel2 && a.wheel3 == b.wheel3 && a.units == b.units && a.userData == b.userData &&
           a.keyCode == b.keyCode && a.flags == b.flags && a.isRepeat == b.isRepeat && a.mouseButton == b.mouseButton;
}

bool sameKey(const KeyEntry& a, const KeyEntry& b) {
    return a.keyCode == b.keyCode && a.flags == b.flags && a.keyDown == b.keyDown && a.isRepeat == b.isRepeat &&
           a.posted == b.posted && a.receiver == b.receiver && a.outcome == b.outcome;
}

// What a window is to someone watching: our overlay, our dimming panel, our
// permission panel, or a window by its number, title and owner.
std::string windowLabel(std::uint32_t number, const std::string& title = {}) {
    if (number == 0) return "no window";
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

std::string keyText(const KeyEntry& k) {
    return std::string(k.posted ? "posted " : "") + modifierPrefix(k.flags) + keyName(k.keyCode) +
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

std::string jsonText(const nlohmann::json& j) {
    // Texts from other applications, scripts or folder names may hold bytes
    // that are not UTF-8: each such byte becomes U+FFFD rather than stopping
    // the trace.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void appendInteger(std::string& out, std::int64_t v) {
    char b[24];
    out.append(b, std::to_chars(b, b + sizeof b, v).ptr);
}

// A coordinate as the journal's JSON has it: whole numbers as integers,
// anything else as the library prints the double.
void appendCoordinate(std::string& out, double v) {
    if (v == v && v >= -9007199254740992.0 && v <= 9007199254740992.0 &&
        static_cast<double>(static_cast<std::int64_t>(v)) == v)
        appendInteger(out, static_cast<std::int64_t>(v));
    else
        out += nlohmann::json(v).dump();
}

void appendPoint(std::string& out, CGPoint p) {
    out += "{\"x\":";
    appendCoordinate(out, p.x);
    out += ",\"y\":";
    appendCoordinate(out, p.y);
    out += '}';
}

void appendRect(std::string& out, const CGRect& r) {
    out += "{\"height\":";
    appendCoordinate(out, r.size.height);
    out += ",\"width\":";
    appendCoordinate(out, r.size.width);
    out += ",\"x\":";
    appendCoordinate(out, r.origin.x);
    out += ",\"y\":";
    appendCoordinate(out, r.origin.y);
    out += '}';
}

}  // namespace

// A held key posts thousands of events a second, each an event and a scroll
// entry: those two are written directly, in the very form the journal's
// own JSON has (keys in order, numbers alike). The first of each kind is
// checked against it; should they ever differ, the direct form is dropped.
bool JsonTrace::direct(const JournalEntry& entry, std::string& out) const {
    out.clear();
    if (const auto* e = entry.get<EventEntry>()) {
        out += "{\"flags\":";
        appendInteger(out, static_cast<std::int64_t>(e->flags));
        out += ",\"keyCode\":";
        appendInteger(out, e->keyCode);
        out += ",\"kind\":\"event\",\"location\":";
        appendPoint(out, e->location);
        out += ",\"mouseButton\":";
        appendInteger(out, e->mouseButton);
        out += e->isRepeat ? ",\"repeat\":true" : ",\"repeat\":false";
        out += ",\"sequence\":";
        appendInteger(out, static_cast<std::int64_t>(entry.sequence));
        out += ",\"tap\":";
        appendInteger(out, e->tap);
        out += ",\"time\":";
        appendInteger(out, entry.time);
        out += ",\"type\":";
        appendInteger(out, e->type);
        out += e->units == 1 ? ",\"units\":\"line\"" : ",\"units\":\"pixel\"";
        out += ",\"userData\":";
        appendInteger(out, e->userData);
        out += ",\"wheel1\":";
        appendInteger(out, e->wheel1);
        out += ",\"wheel2\":";
        appendInteger(out, e->wheel2);
        out += ",\"wheel3\":";
        appendInteger(out, e->wheel3);
        out += '}';
        return true;
    }
    if (const auto* s = entry.get<ScrollEntry>()) {
        out += "{\"element\":";
        appendInteger(out, s->element);
        out += ",\"elementName\":";
        out += jsonText(s->elementName);
        out += ",\"frame\":";
        appendRect(out, s->frame);
        out += ",\"kind\":\"scroll\",\"offsetAfter\":";
        appendPoint(out, s->offsetAfter);
        out += ",\"offsetBefore\":";
        appendPoint(out, s->offsetBefore);
        out += ",\"pid\":";
        appendInteger(out, s->pid);
        out += ",\"sequence\":";
        appendInteger(out, static_cast<std::int64_t>(entry.sequence));
        out += ",\"time\":";
        appendInteger(out, entry.time);
        out += ",\"window\":";
        appendInteger(out, s->window);
        out += '}';
        return true;
    }
    return false;
}

void JsonTrace::entry(const JournalEntry& entry) {
    const auto kind = static_cast<std::size_t>(entry.kind);
    if (kind < directChecked_.size() && directWorks_[kind] && direct(entry, line_)) {
        if (!directChecked_[kind]) {
            directChecked_[kind] = true;
            directWorks_[kind] = line_ == jsonText(toJson(entry));
            if (!directWorks_[kind]) line_ = jsonText(toJson(entry));
        }
    } else {
        line_ = jsonText(toJson(entry));
    }
    line_ += '\n';
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

// --- readable ---------------------------------------------------------------

void ReadableTrace::line(const std::string& text) { out_ << "    " << text << '\n'; }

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

void ReadableTrace::addScroll(const EventEntry& event, const ScrollEntry* area) {
    for (Sum& s : sums_) {
        if (s.kind != JournalEntry::Kind::event || !sameEvent(s.event, event) || s.reachedArea != (area != nullptr))
            continue;
        if (area && s.area.element != area->element) continue;
        ++s.count;
        if (area) s.area.offsetAfter = area->offsetAfter;
        return;
    }
    if (sums_.size() == kOpenSums) {
        line(describe(sums_.front()));
        sums_.erase(sums_.begin());
    }
    Sum s{JournalEntry::Kind::event, event, area != nullptr, area ? *area : ScrollEntry{}, {}, 1};
    sums_.push_back(std::move(s));
}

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

std::string ReadableTrace::describe(const Sum& s) const {
    if (s.kind == JournalEntry::Kind::key) return keyText(s.key) + (s.count > 1 ? " ×" + std::to_string(s.count) : "");
    const EventEntry& e = s.event;
    // The deltas as across and down, like every point here: wheel 2, then wheel 1.
    std::string out = std::to_string(s.count) + (s.count == 1 ? " scroll event (" : " scroll events (") +
                      std::to_string(e.wheel2) + ", " + std::to_string(e.wheel1) +
                      (e.wheel3 ? ", wheel 3 " + std::to_string(e.wheel3) : "") + (e.units == 1 ? ") lines" : ") px") +
                      " at " + point(e.location) + eventExtras(e);
    if (!s.reachedArea) return out + ", reached no area";
    if (s.area.offsetBefore == s.area.offsetAfter)
        return out + ", " + areaText(s.area) + " stays at " + point(s.area.offsetAfter);
    return out + ", " + areaText(s.area) + " scrolled to " + point(s.area.offsetAfter);
}

std::string ReadableTrace::describe(const JournalEntry& entry) const {
    return std::visit(
        [&](const auto& f) -> std::string {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, EventEntry>) {
                std::string out = "posted " + std::string(eventName(f.type));
                if (f.type == kCGEventKeyDown || f.type == kCGEventKeyUp || f.type == kCGEventFlagsChanged)
                    out += " " + modifierPrefix(f.flags) + keyName(f.keyCode) + " (" + std::to_string(f.keyCode) + ")";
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
        // "line N: STEP" from a script; the program's own steps have no line.
        std::string step = note->text;
        if (step.rfind("line ", 0) == 0)
            if (auto colon = step.find(": "); colon != std::string::npos) step.erase(0, colon + 2);
        out_ << seconds(entry.time) << "  " << step << '\n';
        return;
    }
    line(describe(entry));
}

void ReadableTrace::finish() {
    flush();
    out_.flush();
}

std::unique_ptr<JournalView> makeJournalView(bool json, std::ostream& out) {
    if (json) return std::make_unique<JsonTrace>(out);
    return std::make_unique<ReadableTrace>(out);
}

// --- the session's side -------------------------------------------------------

SessionRecorder::SessionRecorder(JournalView& view) : view_(view) {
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
        if (const auto* key = next->get<KeyEntry>(); key && key->receiver >= 0 && key->receiver == Desktop::current().selfPid())
            checkState();
        if (waiting_.empty()) break;
        held = std::move(waiting_.front());
        waiting_.pop_front();
        next = &held;
    }
    busy_ = false;
}

void SessionRecorder::step(int line, const std::string& text) {
    note("step", line > 0 ? "line " + std::to_string(line) + ": " + text : text);
}

void SessionRecorder::note(const std::string& topic, const std::string& text) {
    Journal::current().record(NoteEntry{topic, text});
}

void SessionRecorder::error(const std::string& problem) {
    Journal::current().record(NoteEntry{"session", "error: " + problem, true});
}

SessionRecorder::State SessionRecorder::look() {
    State s;
    auto& core = AppCore::shared();
    s.coreStarted = core.pagroveEngine != nullptr;
    s.keyboardHandling = s.coreStarted && GlobalShortcuts::shared().isEnabled() && keyMonitor.has_value();
    if (core.pagroveEngine) {
        s.mode = static_cast<int>(core.pagroveEngine->mode());
        s.engaged = core.theCanvas && core.theCanvas->isVisible();
        s.areas = core.pagroveEngine->targets().count();
    }
    return s;
}

void SessionRecorder::checkState() {
    const State now = look();
    const State was = state_;
    state_ = now;
    if (!was.coreStarted && now.coreStarted) note("core", "started");
    if (was.keyboardHandling && !now.keyboardHandling) note("core", "keyboard handling stopped");
    if (was.coreStarted && !was.keyboardHandling && now.keyboardHandling) note("core", "keyboard handling resumed");
    if (now.mode != was.mode && now.mode >= 0)
        note("mode", now.mode == static_cast<int>(PagroveEngineMode::manual) ? "manual" : "auto");
    if (now.engaged && (!was.engaged || now.areas != was.areas))
        note("engagement", "engaged, " + std::to_string(now.areas) + (now.areas == 1 ? " area outlined" : " areas outlined"));
    if (was.engaged && !now.engaged) note("engagement", "disengaged");
}
