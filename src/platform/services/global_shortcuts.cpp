#include "platform/services/global_shortcuts.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/foundation/user_defaults.h"

namespace platform {
namespace {

// Reads a stored text without building a document: only the two members of
// the top-level object are kept, so nesting costs nothing but the parser's
// own one bit per level.
class StoredTextReader : public nlohmann::json::json_sax_t {
public:
    std::optional<std::int64_t> keyCode, modifiers;

    bool null() override { return value(std::nullopt); }
    bool boolean(bool) override { return value(std::nullopt); }
    bool number_integer(number_integer_t n) override { return value(n); }
    bool number_unsigned(number_unsigned_t n) override {
        // Too large for the range either way; keep it out of it.
        return value(n > 0xffff ? std::int64_t{-1} : static_cast<std::int64_t>(n));
    }
    bool number_float(number_float_t, const string_t&) override { return value(std::nullopt); }
    bool string(string_t&) override { return value(std::nullopt); }
    bool binary(binary_t&) override { return value(std::nullopt); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) sawObject_ = true;
        if (depth_ == 1) value(std::nullopt);  // an object as a member's value
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) return false;  // the top level must be an object
        if (depth_ == 1) value(std::nullopt);
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& k) override {
        if (depth_ == 1) member_ = k == "carbonKeyCode" ? Member::keyCode
                                   : k == "carbonModifiers" ? Member::modifiers
                                                            : Member::other;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

    bool sawObject() const { return sawObject_; }

private:
    enum class Member { none, keyCode, modifiers, other };

    // A scalar at the top level means the text is no object: stop. Inside the
    // object only the members' own values count; a later duplicate wins, and
    // a value of the wrong kind clears what an earlier one gave.
    bool value(std::optional<std::int64_t> v) {
        if (depth_ == 0) return false;
        if (depth_ == 1) {
            if (member_ == Member::keyCode) keyCode = v;
            if (member_ == Member::modifiers) modifiers = v;
            member_ = Member::none;
        }
        return true;
    }

    std::size_t depth_ = 0;
    Member member_ = Member::none;
    bool sawObject_ = false;
};

bool inRange(const std::optional<std::int64_t>& v) { return v && *v >= 0 && *v <= 0xffff; }

}  // namespace

// --- Shortcut --------------------------------------------------------------

Shortcut Shortcut::fromEventFlags(CGKeyCode keyCode, CGEventFlags flags) {
    std::uint32_t bits = 0;
    if (flags & kCGEventFlagMaskCommand) bits |= kShortcutCommandBit;
    if (flags & kCGEventFlagMaskShift) bits |= kShortcutShiftBit;
    if (flags & kCGEventFlagMaskAlternate) bits |= kShortcutOptionBit;
    if (flags & kCGEventFlagMaskControl) bits |= kShortcutControlBit;
    return Shortcut{keyCode, bits};
}

CGEventFlags Shortcut::eventFlags() const {
    CGEventFlags flags = 0;
    if (carbonModifiers & kShortcutCommandBit) flags |= kCGEventFlagMaskCommand;
    if (carbonModifiers & kShortcutShiftBit) flags |= kCGEventFlagMaskShift;
    if (carbonModifiers & kShortcutOptionBit) flags |= kCGEventFlagMaskAlternate;
    if (carbonModifiers & kShortcutControlBit) flags |= kCGEventFlagMaskControl;
    return flags;
}

std::string Shortcut::storedText() const {
    return "{\"carbonKeyCode\":" + std::to_string(keyCode) + ",\"carbonModifiers\":" +
           std::to_string(carbonModifiers) + "}";
}

std::optional<Shortcut> Shortcut::fromStoredText(std::string_view text) {
    StoredTextReader reader;
    const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
    if (!parsed || !reader.sawObject() || !inRange(reader.keyCode) || !inRange(reader.modifiers)) {
        return std::nullopt;
    }
    return Shortcut{static_cast<CGKeyCode>(*reader.keyCode), static_cast<std::uint32_t>(*reader.modifiers)};
}

std::string ShortcutName::defaultsKey() const { return "shortcut." + text_; }

// --- GlobalShortcuts ---------------------------------------------------------

GlobalShortcuts& GlobalShortcuts::shared() {
    static GlobalShortcuts* const facility = new GlobalShortcuts;  // never destroyed, see WindowServer::shared()
    return *facility;
}

void GlobalShortcuts::addKeyDownHandler(const ShortcutName& name, Handler handler) {
    handlers_.push_back(Entry{nextId_++, name, std::move(handler)});
}

void GlobalShortcuts::removeAllHandlers() { handlers_.clear(); }

std::size_t GlobalShortcuts::handlerCount(const ShortcutName& name) const {
    return static_cast<std::size_t>(
        std::count_if(handlers_.begin(), handlers_.end(), [&](const Entry& e) { return e.name == name; }));
}

std::optional<Shortcut> GlobalShortcuts::shortcut(const ShortcutName& name) const {
    const auto stored = UserDefaults::standard().object(name.defaultsKey());
    if (!stored) return name.defaultShortcut();
    if (const auto* text = std::get_if<std::string>(&*stored)) return Shortcut::fromStoredText(*text);
    // false once cleared; anything else is no shortcut either.
    return std::nullopt;
}

void GlobalShortcuts::record(const ShortcutName& name, const Shortcut& shortcut) {
    UserDefaults::standard().set(name.defaultsKey(), shortcut.storedText());
}

void GlobalShortcuts::clear(const ShortcutName& name) { UserDefaults::standard().set(name.defaultsKey(), false); }

bool GlobalShortcuts::handleKeyEvent(CGKeyCode keyCode, CGEventFlags flags, bool isKeyDown, bool isRepeat) {
    const auto held = std::find(held_.begin(), held_.end(), keyCode);
    if (!isKeyDown) {
        if (held == held_.end()) return false;
        held_.erase(held);
        return true;
    }
    if (isRepeat && held != held_.end()) return true;
    if (!enabled_ || isRecording()) return false;

    // Which handlers answer to this key now, each name's shortcut read once.
    const std::uint32_t pressed = Shortcut::fromEventFlags(keyCode, flags).carbonModifiers;
    std::vector<std::uint64_t> due;
    std::vector<const std::string*> checked;
    std::vector<const std::string*> matching;
    for (const Entry& e : handlers_) {
        const std::string& text = e.name.text();
        auto seen = [&](const std::vector<const std::string*>& list) {
            return std::any_of(list.begin(), list.end(), [&](const std::string* t) { return *t == text; });
        };
        if (!seen(checked)) {
            checked.push_back(&text);
            const auto s = shortcut(e.name);
            if (s && s->keyCode == keyCode && (s->carbonModifiers & kShortcutModifierBits) == pressed) {
                matching.push_back(&text);
            }
        }
        if (seen(matching)) due.push_back(e.id);
    }
    if (due.empty()) return false;

    if (held == held_.end()) held_.push_back(keyCode);
    if (isRepeat) return true;  // a repeat whose press we never saw: taken, but no press
    ++presses_;
    // Handlers may add or remove handlers: go by id, skipping removed ones.
    for (std::uint64_t id : due) {
        auto it = std::find_if(handlers_.begin(), handlers_.end(), [id](const Entry& e) { return e.id == id; });
        if (it == handlers_.end()) continue;
        Handler call = it->handler;
        call();
    }
    return true;
}

void GlobalShortcuts::reset() {
    handlers_.clear();
    held_.clear();
    presses_ = 0;
    recording_ = 0;
    enabled_ = true;
}

}  // namespace platform
