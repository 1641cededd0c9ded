#include "platform/sim/desktop_file.h"

#include "platform/foundation/property_list_check.h"
#include "platform/foundation/read_file.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/global_shortcuts.h"
#include "platform/services/key_mapper.h"
#include "platform/sim/json_document.h"
#include "platform/sim/timed_changes.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::sim {
namespace {

// The most settings a desktop's defaults may hold: all of them go into one
// settings file, which holds no more keys than the reader takes, and the
// application stores keys of its own beside them (Pagrove some fifteen).
constexpr std::size_t kMaxDesktopDefaults = plist_check::kMaxEntries - 100;

// The loader reads the compact document, whose reading side is named as the
// JSON library's is.
using json = JsonValue;

// Where a value sits in the file: a chain of steps (a key or an index), each
// pointing at the one it hangs from. A deep tree costs one small step per
// level; the JSON pointer text is made only when a message needs it.
class Places {
public:
    using Place = std::size_t;
    static constexpr Place root = 0;

    Places() { steps_.push_back(Step{root, {}, 0, false}); }

    // Keys are views into the document or literals; both outlive the loader.
    Place key(Place parent, std::string_view k) {
        steps_.push_back(Step{parent, k, 0, true});
        return steps_.size() - 1;
    }
    Place index(Place parent, std::size_t i) {
        steps_.push_back(Step{parent, {}, i, false});
        return steps_.size() - 1;
    }

    // Steps made after a mark can be dropped once nothing will name them
    // again, so that a file's places take room for its depth, not its size.
    std::size_t mark() const { return steps_.size(); }
    void rewind(std::size_t mark) { steps_.resize(mark); }

    std::string pointer(Place at) const {
        std::vector<Place> chain;
        for (Place p = at; p != root; p = steps_[p].parent) chain.push_back(p);
        if (chain.empty()) return "/";
        std::string out;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Step& s = steps_[*it];
            out += '/';
            if (!s.isKey) {
                out += std::to_string(s.index);
                continue;
            }
            for (char c : s.key) {
                if (c == '~') out += "~0";
                else if (c == '/') out += "~1";
                // A message is a C string to whoever catches it: a NUL would end it.
                else if (c == '\0') out += "\\u0000";
                else out += c;
            }
        }
        return out;
    }

private:
    struct Step {
        Place parent;
        std::string_view key;
        std::size_t index;
        bool isKey;
    };
    std::vector<Step> steps_;
};

using Place = Places::Place;

// Every node is an element, never an application element, so its handle
// needs no search of the applications.
AXUIElement nodeHandle(pid_t pid, std::uint32_t id) { return AXUIElement{AXUIElement::Kind::element, pid, id}; }

// A value as the JSON library holds it, for the one place that wants its
// text as the library writes it. The nesting of the file is bounded, and so
// is this recursion.
nlohmann::json asLibraryJson(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return v.get<std::string>();
    if (v.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const json& item : v) out.push_back(asLibraryJson(item));
        return out;
    }
    if (v.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = asLibraryJson(it.value());
        return out;
    }
    return nullptr;
}

class Loader {
public:
    Loader(Desktop& d, std::string source) : d_(d), source_(std::move(source)) {}

    void load(const json& root) {
        const Place top = Places::root;
        expectObject(root, top);
        allowOnly(root, top,
                  {"screens", "mainScreen", "separateSpaces", "trusted", "keyboardLayout", "pointer",
                   "focusedApplication", "apps", "self", "comment",
                   "platformVersion", "bundleVersion", "appIcon", "trustChanges", "updater", "loginItem",
                   "keyboard", "focusPinned", "activationNotification", "defaults"});
        loadScreens(root);
        d_.separateSpaces = optBool(root, "separateSpaces", top, true);
        d_.trusted = optBool(root, "trusted", top, true);
        if (root.contains("keyboardLayout")) {
            const Place p = at(top, "keyboardLayout");
            d_.keyboardLayout = str(root["keyboardLayout"], p);
            bool known = false;
            std::string names;
            for (auto layout : KeyMapper::availableLayouts()) {
                known = known || layout == d_.keyboardLayout;
                names += (names.empty() ? "\"" : ", \"") + std::string(layout) + "\"";
            }
            if (!known) fail(p, "unknown keyboard layout; known: " + names);
        }
        if (root.contains("pointer")) d_.pointer = point(root["pointer"], at(top, "pointer"));

        std::optional<pid_t> focusedPid;
        std::set<pid_t> seen;
        if (root.contains("apps")) {
            const json& apps = root["apps"];
            const Place p = at(top, "apps");
            if (!apps.is_array()) fail(p, "expected an array of applications");
            for (std::size_t i = 0; i < apps.size(); ++i) {
                loadApp(apps[i], item(p, i), seen, focusedPid, false);
                // Without "self" that identifier is Pagrove's own, as an
                // explicit "self" with an application's identifier is refused.
                if (!root.contains("self") && seen.count(kDefaultSelfPid))
                    fail(at(item(p, i), "pid"), "process identifier " + std::to_string(kDefaultSelfPid) +
                                                    " is Pagrove's own; give the application another, or give "
                                                    "\"self\" another \"pid\"");
            }
        }
        if (root.contains("self")) {
            loadApp(root["self"], at(top, "self"), seen, focusedPid, true);
        } else {
            App& self = d_.addApp(kDefaultSelfPid);
            self.bundleIdentifier = kPagroveBundleIdentifier;
            self.name = "Pagrove";
            self.isSelf = true;
        }
        stackWindows();
        for (auto& step : deferred_) step();
        // The frontmost application launching later is not in front before
        // it runs: it is activated when it launches (sim/timed_changes.h).
        if (d_.frontmost) {
            App* front = d_.app(*d_.frontmost);
            if (front && !front->isSelf && front->launchAt > 0) {
                front->frontmostAtLaunch = true;
                d_.frontmost.reset();
            }
        }
        loadFocusedApplication(root, focusedPid);
        loadSurroundings(root);
        loadKeyboardAndActivations(root);
        loadDefaults(root);
    }

private:
    // The settings a run starts from: key -> true/false, a number or a text;
    // a shortcut key (shortcut.NAME) also takes the stored form as a JSON
    // object, kept as its text as the recorder keeps it.
    void loadDefaults(const json& root) {
        if (!root.contains("defaults")) return;
        const json& all = root["defaults"];
        const Place place = at(Places::root, "defaults");
        if (!all.is_object()) fail(place, "expected an object of settings, key -> value");
        if (all.size() > kMaxDesktopDefaults)
            fail(place, "holds " + std::to_string(all.size()) + " settings, more than the " +
                            std::to_string(kMaxDesktopDefaults) + " a desktop may give (a settings file holds at most " +
                            std::to_string(plist_check::kMaxEntries) + ", and the rest is kept for the application's own)");
        for (auto it = all.begin(); it != all.end(); ++it) {
            const std::string& key = it.key();
            const json& v = it.value();
            const Place p = at(place, key);
            const bool shortcut = key.rfind("shortcut.", 0) == 0;
            if (key.empty()) fail(p, "a setting's key is empty");
            if (key.find('\0') != std::string::npos) fail(p, "a setting's key holds a NUL byte");
            auto& value = d_.initialDefaults[key];
            if (v.is_boolean()) {
                value = v.get<bool>();
            } else if (v.is_number_integer() && !v.is_number_unsigned()) {
                value = std::int64_t{v.get<std::int64_t>()};
            } else if (v.is_number_unsigned()) {
                const auto u = v.get<std::uint64_t>();
                if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    value = static_cast<std::int64_t>(u);
                else
                    value = static_cast<double>(u);
            } else if (v.is_number()) {
                value = v.get<double>();
            } else if (v.is_string()) {
                const std::string_view text = v.text();
                if (text.find('\0') != std::string::npos) fail(p, "a setting's text holds a NUL byte");
                value = std::string(text);
            } else if (shortcut && v.is_object()) {
                std::string text = asLibraryJson(v).dump();
                if (!Shortcut::fromStoredText(text))
                    fail(p, "expected a shortcut {\"carbonKeyCode\": 0 to 65535, \"carbonModifiers\": 0 to 65535}, "
                            "or false for none");
                value = std::move(text);
            } else {
                fail(p, shortcut ? "expected a shortcut {\"carbonKeyCode\": ..., \"carbonModifiers\": ...}, false, "
                                   "or a number or text"
                                 : "expected true or false, a number or a text");
            }
        }
    }

    // Our own application's surroundings: the platform version, the bundle,
    // permission changes, the updater and the login item.
    void loadSurroundings(const json& root) {
        const Place top = Places::root;
        if (root.contains("platformVersion")) {
            const Place p = at(top, "platformVersion");
            const std::string text = str(root["platformVersion"], p);
            int major = 0, minor = 0;
            std::size_t used = 0;
            auto part = [&](int& out) {
                const std::size_t start = used;
                while (used < text.size() && used - start < 4 && text[used] >= '0' && text[used] <= '9')
                    out = out * 10 + (text[used++] - '0');
                return used > start;
            };
            bool ok = part(major) && major >= 1 && major <= 999;
            if (ok && used < text.size()) ok = text[used++] == '.' && part(minor) && minor <= 999;
            if (!ok || used != text.size())
                fail(p, "expected a version such as \"14.0\" or \"12\" (major 1 to 999, minor 0 to 999)");
            d_.platformVersion = {major, minor};
        }
        if (root.contains("bundleVersion")) {
            const json& v = root["bundleVersion"];
            const Place p = at(top, "bundleVersion");
            if (v.is_null()) d_.bundle.version.reset();
            else if (v.is_string()) d_.bundle.version = v.get<std::string>();
            else if (v.is_boolean()) d_.bundle.version = v.get<bool>();
            else if (v.is_number_integer())
                d_.bundle.version = static_cast<std::int64_t>(integer(v, p, std::numeric_limits<std::int64_t>::min(),
                                                                      std::numeric_limits<std::int64_t>::max()));
            else if (v.is_number()) d_.bundle.version = v.get<double>();
            else fail(p, "expected a text, null (no version), or a number or true/false (a version that is no text)");
        }
        d_.bundle.hasAppIcon = optBool(root, "appIcon", top, true);
        if (root.contains("trustChanges")) {
            d_.trustChanges = timedChanges(root["trustChanges"], at(top, "trustChanges"), "trusted");
        }
        if (root.contains("updater")) {
            const json& u = root["updater"];
            const Place p = at(top, "updater");
            expectObject(u, p);
            allowOnly(u, p, {"canCheck", "changes", "automaticChecks", "comment"});
            d_.updates.canCheck = optBool(u, "canCheck", p, true);
            d_.updates.automaticChecksDefault = optBool(u, "automaticChecks", p, true);
            if (u.contains("changes")) d_.canCheckChanges = timedChanges(u["changes"], at(p, "changes"), "canCheck");
        }
        if (root.contains("loginItem")) {
            const json& l = root["loginItem"];
            const Place p = at(top, "loginItem");
            expectObject(l, p);
            allowOnly(l, p, {"registered", "legacyHelper", "comment"});
            d_.loginItem.registered = optBool(l, "registered", p, false);
            d_.loginItem.legacyHelper = optBool(l, "legacyHelper", p, false);
        }
    }

    // The keyboard's repeat and monitors, the focus pin and the activation
    // notification's faults.
    void loadKeyboardAndActivations(const json& root) {
        const Place top = Places::root;
        if (d_.frontmost) d_.activationHistory = {*d_.frontmost};
        if (root.contains("keyboard")) {
            const json& k = root["keyboard"];
            const Place p = at(top, "keyboard");
            expectObject(k, p);
            allowOnly(k, p, {"repeat", "repeatDelay", "repeatInterval", "refuseLocalMonitors", "comment"});
            d_.keyRepeat.enabled = optBool(k, "repeat", p, true);
            // Bounded below, so that a held key makes a bounded number of
            // events per second of virtual time.
            auto interval = [&](const char* key, double fallback, double least) {
                if (!k.contains(key)) return fallback;
                const json& v = k[key];
                if (!v.is_number() || !(v.get<double>() >= least) || v.get<double>() > 60)
                    fail(at(p, key), "expected seconds from " + std::to_string(least).substr(0, 4) + " to 60");
                return v.get<double>();
            };
            d_.keyRepeat.delay = interval("repeatDelay", d_.keyRepeat.delay, 0.01);
            d_.keyRepeat.interval = interval("repeatInterval", d_.keyRepeat.interval, 0.01);
            d_.refusesLocalMonitors = optBool(k, "refuseLocalMonitors", p, false);
        }
        d_.focusPinned = optBool(root, "focusPinned", top, false);
        if (root.contains("activationNotification")) {
            const Place p = at(top, "activationNotification");
            const std::string text = str(root["activationNotification"], p);
            if (text == "normal") d_.activationInfoFault = ActivationInfoFault::none;
            else if (text == "noUserInfo") d_.activationInfoFault = ActivationInfoFault::noUserInfo;
            else if (text == "noApplication") d_.activationInfoFault = ActivationInfoFault::noApplication;
            else if (text == "notAnApplication") d_.activationInfoFault = ActivationInfoFault::notAnApplication;
            else fail(p, "expected \"normal\", \"noUserInfo\", \"noApplication\" or \"notAnApplication\"");
        }
    }

    // A list of {"at": seconds, "<what>": true or false}, in any order.
    std::vector<TimedChange> timedChanges(const json& list, Place place, const char* what) {
        if (!list.is_array())
            fail(place, std::string("expected an array of {\"at\": seconds, \"") + what + "\": true or false}");
        std::vector<TimedChange> out;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const json& c = list[i];
            const Place p = item(place, i);
            expectObject(c, p);
            allowOnly(c, p, {"at", what, "comment"});
            if (!c.contains("at")) fail(p, "missing \"at\"");
            if (!c.contains(what)) fail(p, std::string("missing \"") + what + "\"");
            out.push_back(TimedChange{seconds(c["at"], at(p, "at")), optBool(c, what, p, false)});
        }
        return out;
    }

    Place at(Place parent, std::string_view key) { return places_.key(parent, key); }
    Place item(Place parent, std::size_t index) { return places_.index(parent, index); }

    [[noreturn]] void fail(Place place, const std::string& problem) const {
        throw DesktopFileError(source_ + ": at " + places_.pointer(place) + ": " + problem);
    }

    void expectObject(const json& j, Place place) const {
        if (!j.is_object()) fail(place, "expected an object");
    }

    void allowOnly(const json& j, Place place, std::initializer_list<const char*> keys) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) fail(at(place, it.key()), "unknown field \"" + it.key() + "\"");
        }
    }

    bool optBool(const json& j, const char* key, Place place, bool fallback) {
        if (!j.contains(key)) return fallback;
        if (!j[key].is_boolean()) fail(at(place, key), "expected true or false");
        return j[key].get<bool>();
    }

    std::string str(const json& j, Place place) const {
        if (!j.is_string()) fail(place, "expected a text");
        return j.get<std::string>();
    }

    long long integer(const json& j, Place place, long long lo, long long hi) const {
        if (!j.is_number_integer() && !j.is_number_unsigned()) fail(place, "expected a whole number");
        long long v;
        if (j.is_number_unsigned()) {
            auto u = j.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                fail(place, "number out of range");
            v = static_cast<long long>(u);
        } else {
            v = j.get<long long>();
        }
        if (v < lo || v > hi) {
            fail(place, "number out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
        }
        return v;
    }

    // A coordinate: a number, or one of the texts "nan", "inf", "-inf", "-0"
    // for values JSON cannot spell.
    static bool coordinate(const json& j, double& out) {
        if (j.is_number()) {
            out = j.get<double>();
            return true;
        }
        if (!j.is_string()) return false;
        const std::string_view s = j.text();
        if (s == "nan") out = std::numeric_limits<double>::quiet_NaN();
        else if (s == "inf") out = std::numeric_limits<double>::infinity();
        else if (s == "-inf") out = -std::numeric_limits<double>::infinity();
        else if (s == "-0") out = -0.0;
        else return false;
        return true;
    }
    double number(const json& j, Place place) const {
        double out = 0;
        if (!coordinate(j, out)) fail(place, "expected a number (or \"nan\", \"inf\", \"-inf\", \"-0\")");
        return out;
    }

    // A moment of virtual time. The clock counts nanoseconds in 64 bits; a
    // later moment would wrap into the past, so it is refused.
    Nanoseconds seconds(const json& j, Place place) const {
        if (!j.is_number() || j.get<double>() < 0) fail(place, "expected a time in seconds, 0 or more");
        const double s = j.get<double>();
        if (s > kDesktopFileMaxSeconds) {
            fail(place, "a time later than the clock can count (at most " +
                            std::to_string(static_cast<long long>(kDesktopFileMaxSeconds)) + " seconds)");
        }
        return secondsToNanoseconds(s);
    }

    // A time as the file gives it, for a message.
    static std::string givenSeconds(const json& j) {
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", j.get<double>());
        return text;
    }

    // Every node has some: the place of each number is made only to name
    // one that is wrong.
    template <std::size_t count>
    std::array<double, count> numbers(const json& j, Place place, const char* what) {
        if (!j.is_array() || j.size() != count) fail(place, std::string("expected ") + what);
        std::array<double, count> out{};
        for (std::size_t i = 0; i < count; ++i)
            if (!coordinate(j[i], out[i])) number(j[i], item(place, i));
        return out;
    }

    CGPoint point(const json& j, Place place) {
        auto n = numbers<2>(j, place, "[x, y]");
        return {n[0], n[1]};
    }
    CGSize size(const json& j, Place place) {
        auto n = numbers<2>(j, place, "[width, height]");
        return {n[0], n[1]};
    }
    CGRect rect(const json& j, Place place) {
        auto n = numbers<4>(j, place, "[x, y, width, height]");
        return CGRect(n[0], n[1], n[2], n[3]);
    }

    AXError code(const json& j, Place place) const {
        return static_cast<AXError>(integer(j, place, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max()));
    }

    // Attribute names are interned for the whole program, and there is room
    // for only so many.
    AttrId attrNamed(const std::string& name, Place place) const {
        try {
            return attr(name);
        } catch (const std::length_error&) {
            fail(place, "too many different attribute names");
        }
    }

    // A display has a place and a size in points: a frame that is not
    // finite, or of no area, is no screen (pictures of the screens and
    // every conversion between the two conventions would be meaningless).
    CGRect screenFrame(const json& j, Place place) {
        const CGRect r = rect(j, place);
        if (!isFiniteRect(r))
            fail(place, "a screen's frame is finite numbers: [x, y, width, height]");
        if (!(r.size.width > 0 && r.size.height > 0))
            fail(place, "a screen's width and height are more than 0");
        return r;
    }

    void loadScreens(const json& root) {
        const Place top = Places::root;
        if (!root.contains("screens")) {
            d_.screens.push_back(Screen{CGRect(0, 0, 1440, 900)});
        } else {
            const json& screens = root["screens"];
            const Place list = at(top, "screens");
            if (!screens.is_array()) fail(list, "expected an array of screens");
            for (std::size_t i = 0; i < screens.size(); ++i) {
                const Place p = item(list, i);
                const json& s = screens[i];
                if (s.is_array()) {
                    d_.screens.push_back(Screen{screenFrame(s, p)});
                } else {
                    expectObject(s, p);
                    allowOnly(s, p, {"frame"});
                    if (!s.contains("frame")) fail(p, "missing \"frame\"");
                    d_.screens.push_back(Screen{screenFrame(s["frame"], at(p, "frame"))});
                }
            }
        }
        d_.mainScreen = d_.screens.empty() ? std::nullopt : std::optional<std::size_t>(0);
        if (root.contains("mainScreen")) {
            const json& m = root["mainScreen"];
            const Place p = at(top, "mainScreen");
            if (m.is_null()) {
                d_.mainScreen.reset();
            } else if (m.is_array()) {
                // A main screen that is not in the list, as while displays
                // are being rearranged.
                d_.mainScreen.reset();
                d_.detachedMainScreen = Screen{screenFrame(m, p)};
            } else {
                const auto index = integer(m, p, 0, static_cast<long long>(d_.screens.size()) - 1);
                d_.mainScreen = static_cast<std::size_t>(index);
            }
        }
    }

    void loadApp(const json& j, Place path, std::set<pid_t>& seen, std::optional<pid_t>& focused, bool isSelf) {
        expectObject(j, path);
        allowOnly(j, path,
                  {"pid", "bundleId", "name", "frontmost", "accessibilityFocused", "launchAt", "quitAt", "vanished",
                   "pidError", "attributes", "windows", "focusedWindow", "mainWindow", "focusedElement",
                   "multipleReadError", "comment"});
        if (!j.contains("pid") && !isSelf) fail(path, "missing \"pid\"");
        pid_t pid = j.contains("pid")
                        ? static_cast<pid_t>(integer(j["pid"], at(path, "pid"), 0, std::numeric_limits<std::int32_t>::max()))
                        : kDefaultSelfPid;
        if (seen.count(pid)) fail(at(path, "pid"), "process identifier " + std::to_string(pid) + " is used twice");
        seen.insert(pid);

        // The vector of applications does not grow again in here, so the
        // reference holds.
        App& app = d_.addApp(pid);
        app.isSelf = isSelf;
        const std::uint32_t appElement = app.element;
        if (isSelf) {
            app.bundleIdentifier = kPagroveBundleIdentifier;
            app.name = "Pagrove";
        }
        if (j.contains("bundleId")) {
            const json& b = j["bundleId"];
            app.bundleIdentifier = b.is_null() ? std::nullopt : std::optional(str(b, at(path, "bundleId")));
        }
        if (j.contains("name")) {
            const json& n = j["name"];
            app.name = n.is_null() ? std::nullopt : std::optional(str(n, at(path, "name")));
        }
        if (j.contains("launchAt")) app.launchAt = seconds(j["launchAt"], at(path, "launchAt"));
        if (j.contains("quitAt")) {
            app.quitAt = seconds(j["quitAt"], at(path, "quitAt"));
            // Such an application would never run: a slip in the file.
            if (*app.quitAt <= app.launchAt)
                fail(at(path, "quitAt"), "the application would never run: it quits at " +
                                             givenSeconds(j["quitAt"]) + " s, at or before its launch at " +
                                             (j.contains("launchAt") ? givenSeconds(j["launchAt"]) : "0") +
                                             " s; quitAt is later than launchAt");
        }
        app.vanished = optBool(j, "vanished", path, false);
        if (optBool(j, "frontmost", path, false)) {
            if (d_.frontmost) fail(at(path, "frontmost"), "two applications are frontmost");
            d_.frontmost = pid;
        }
        if (optBool(j, "accessibilityFocused", path, false)) {
            if (focused) fail(at(path, "accessibilityFocused"), "two applications hold accessibility focus");
            focused = pid;
        }
        Element& ae = d_.element(appElement);
        if (j.contains("pidError")) ae.pidError = code(j["pidError"], at(path, "pidError"));
        if (j.contains("multipleReadError"))
            ae.multipleReadError = code(j["multipleReadError"], at(path, "multipleReadError"));
        if (app.name) ae.set(attrs::title, Answer{kAXErrorSuccess, AXValue(*app.name)});

        std::vector<std::uint32_t> windowElements;
        if (j.contains("windows")) {
            const json& ws = j["windows"];
            const Place list = at(path, "windows");
            if (!ws.is_array()) fail(list, "expected an array of windows");
            for (std::size_t i = 0; i < ws.size(); ++i) {
                windowElements.push_back(node(ws[i], item(list, i), pid, appElement, /*isWindow=*/true));
            }
        }

        // Our own process answers for the windows it really shows, unless
        // the file describes them.
        const bool describesWindows = !isSelf || j.contains("windows");
        AXValue::List windowList;
        for (auto w : windowElements) windowList.emplace_back(nodeHandle(pid, w));
        if (describesWindows)
            d_.element(appElement).set(attrs::windows, Answer{kAXErrorSuccess, AXValue(std::move(windowList))});

        // Focused and main window default to the front window; null means none.
        auto windowAttr = [&](const char* key, AttrId id) {
            if (!describesWindows && !j.contains(key)) return;
            Answer answer{kAXErrorNoValue, std::nullopt};
            if (!windowElements.empty()) answer = Answer{kAXErrorSuccess, AXValue(nodeHandle(pid, windowElements.front()))};
            if (j.contains(key)) {
                const json* v = &j[key];
                const Place p = at(path, key);
                if (v->is_null()) {
                    answer = Answer{kAXErrorNoValue, std::nullopt};
                    d_.element(appElement).set(id, answer);
                } else if (v->is_string()) {
                    deferred_.push_back([this, appElement, id, v, p] {
                        d_.element(appElement).set(id, Answer{kAXErrorSuccess, AXValue(ref(*v, p))});
                    });
                } else {
                    deferred_.push_back(
                        [this, appElement, id, v, p] { d_.element(appElement).ensure(id) = attribute(id, *v, p); });
                }
                if (!v->is_null()) return;
            }
            d_.element(appElement).set(id, answer);
        };
        windowAttr("focusedWindow", attrs::focusedWindow);
        windowAttr("mainWindow", attrs::mainWindow);
        appWindows_.push_back({pid, std::move(windowElements)});
        if (j.contains("focusedElement")) {
            const json* v = &j["focusedElement"];
            const Place p = at(path, "focusedElement");
            // An id names the focused node; null means none; anything else
            // is an answer as under "attributes" (a code, a value of any kind).
            deferred_.push_back([this, appElement, v, p] {
                if (v->is_string()) {
                    d_.element(appElement).set(attrs::focusedUIElement, Answer{kAXErrorSuccess, AXValue(ref(*v, p))});
                } else if (v->is_null()) {
                    d_.element(appElement).set(attrs::focusedUIElement, Answer{kAXErrorNoValue, std::nullopt});
                } else {
                    d_.element(appElement).ensure(attrs::focusedUIElement) = attribute(attrs::focusedUIElement, *v, p);
                }
            });
        }
        if (j.contains("attributes")) attributes(j["attributes"], at(path, "attributes"), appElement);
    }

    // Creates the element a node describes, with its subtree; answers its id.
    // The nesting of the file is bounded, and so is this recursion.
    std::uint32_t node(const json& j, Place path, pid_t pid, std::uint32_t parent, bool isWindow) {
        // The places made in here are dropped at the end unless later work
        // (references, attributes) will name them.
        const std::size_t placesMark = places_.mark();
        const std::size_t deferredBefore = deferred_.size();
        expectObject(j, path);
        std::string role;
        std::optional<CGRect> frame;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key().rfind("AX", 0) == 0) {
                const Place p = at(path, it.key());
                if (!role.empty()) fail(p, "a node has one role");
                role = it.key();
                frame = rect(it.value(), p);
            }
        }
        if (j.contains("role")) {
            const Place p = at(path, "role");
            if (!role.empty()) fail(p, "the role is given twice");
            role = str(j["role"], p);
        }
        if (role.empty()) fail(path, "a node needs a role: {\"AXGroup\": [x, y, width, height]} or \"role\"");
        if (j.contains("frame")) {
            const Place p = at(path, "frame");
            if (frame) fail(p, "the frame is given twice");
            frame = rect(j["frame"], p);
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            static const std::set<std::string> known = {
                "role", "frame", "id", "children", "bars", "content", "offset", "attributes", "multipleReadError",
                "pidError", "number", "layer", "title", "fullScreen", "comment", "windowNumberError"};
            if (it.key().rfind("AX", 0) == 0 || known.count(it.key())) continue;
            fail(at(path, it.key()), "unknown field \"" + it.key() + "\"");
        }
        if (!isWindow) {
            for (const char* k : {"number", "layer", "title", "fullScreen", "windowNumberError"})
                if (j.contains(k)) fail(at(path, k), std::string("\"") + k + "\" belongs on a window");
        }

        const std::uint32_t id = d_.addElement(pid, sharedRole(role), parent);
        {
            // Room for what a node holds as attributes, so the list is made
            // once: full screen, scroll bars, the file's own. Its frame,
            // children and missing bars are kept apart (see Element).
            std::size_t answers = (isWindow ? 1 : 0) + (j.contains("bars") ? 2 : 0);
            if (const auto a = j.find("attributes"); a != j.end() && a->is_object()) answers += a->size();
            d_.element(id).attributes.reserve(answers);
        }
        if (j.contains("id")) {
            const Place p = at(path, "id");
            std::string name = str(j["id"], p);
            if (names_.count(name)) fail(p, "the id \"" + name + "\" is used twice");
            d_.element(id).name = name;
            names_.emplace(std::move(name), id);
        }
        if (j.contains("multipleReadError"))
            d_.element(id).multipleReadError = code(j["multipleReadError"], at(path, "multipleReadError"));
        if (j.contains("pidError")) d_.element(id).pidError = code(j["pidError"], at(path, "pidError"));

        if (isWindow) {
            Window w;
            w.owner = pid;
            w.bounds = frame.value_or(CGRect(0, 0, 0, 0));
            w.element = id;
            if (j.contains("layer"))
                w.layer = static_cast<int>(integer(j["layer"], at(path, "layer"), -100000, 100000));
            if (j.contains("title")) w.title = str(j["title"], at(path, "title"));
            if (j.contains("number")) {
                const Place p = at(path, "number");
                w.number = static_cast<std::uint32_t>(integer(j["number"], p, 1, 0xffffffffLL));
                if (numbers_.count(w.number)) fail(p, "window number used twice");
            }
            if (j.contains("windowNumberError"))
                d_.element(id).windowNumberError = code(j["windowNumberError"], at(path, "windowNumberError"));
            pendingWindows_.push_back(w);
            if (w.number) numbers_.insert(w.number);
            d_.element(id).window = pendingWindows_.size() - 1;  // re-pointed once windows are stacked
            Answer full{kAXErrorSuccess, AXValue(false)};
            if (j.contains("fullScreen")) {
                const json& f = j["fullScreen"];
                if (f.is_boolean()) {
                    full = Answer{kAXErrorSuccess, AXValue(f.get<bool>())};
                    d_.element(id).set(attrs::fullScreen, full);
                } else {
                    Attribute a = attribute(attrs::fullScreen, f, at(path, "fullScreen"));
                    d_.element(id).ensure(attrs::fullScreen) = std::move(a);
                }
            } else {
                d_.element(id).set(attrs::fullScreen, full);
            }
        } else {
            d_.element(id).frame = frame;
        }

        // Children: nodes, references to other nodes ({"ref": id}), or any
        // other value, which the list then holds as it is.
        AXValue::List children;
        struct Ref {
            std::size_t slot;
            const json* name;
            Place place;
        };
        std::vector<Ref> refs;
        if (j.contains("children")) {
            const json& cs = j["children"];
            const Place list = at(path, "children");
            if (!cs.is_array()) fail(list, "expected an array");
            for (std::size_t i = 0; i < cs.size(); ++i) {
                const Place p = item(list, i);
                const json& c = cs[i];
                if (c.is_object() && c.contains("ref") && c.size() == 1) {
                    refs.push_back({children.size(), &c["ref"], at(p, "ref")});
                    children.emplace_back(false);  // filled in once every node exists
                } else if (c.is_object()) {
                    const std::size_t deferredBefore = deferred_.size();
                    children.emplace_back(nodeHandle(pid, node(c, p, pid, id, false)));
                    // Nothing reads the child's part of the document again (no
                    // later work, no place naming it): it goes, so that the
                    // document shrinks as the desktop grows.
                    if (deferred_.size() == deferredBefore) release(c);
                } else {
                    children.push_back(value(c, p));
                }
            }
        }
        const bool scrollArea = role == "AXScrollArea";
        std::string bars;
        if (j.contains("bars")) {
            const Place p = at(path, "bars");
            if (!scrollArea) fail(p, "only a scroll area has scroll bars");
            bars = str(j["bars"], p);
            if (bars.find_first_not_of("vh") != std::string::npos) fail(p, "expected \"v\", \"h\", \"vh\" or \"\"");
        }
        if (scrollArea) {
            const CGRect f = frame.value_or(CGRect());
            d_.element(id).contentSize = j.contains("content") ? size(j["content"], at(path, "content")) : f.size;
            if (j.contains("offset")) d_.element(id).contentOffset = point(j["offset"], at(path, "offset"));
            auto bar = [&](bool vertical) {
                const CGRect r = vertical ? CGRect(f.origin.x + f.size.width - 15, f.origin.y, 15, f.size.height)
                                          : CGRect(f.origin.x, f.origin.y + f.size.height - 15, f.size.width, 15);
                const std::uint32_t b = d_.addElement(pid, sharedRole("AXScrollBar"), id);
                d_.element(b).frame = r;
                d_.element(b).attributes.reserve(1);
                d_.element(b).set(attr("AXOrientation"),
                                  Answer{kAXErrorSuccess, AXValue(vertical ? "AXVerticalOrientation"
                                                                           : "AXHorizontalOrientation")});
                children.emplace_back(nodeHandle(pid, b));
                return Answer{kAXErrorSuccess, AXValue(nodeHandle(pid, b))};
            };
            // A side without a bar answers success without a value.
            d_.element(id).barsAnswerNone = true;
            if (bars.find('v') != std::string::npos) d_.element(id).set(attrs::verticalScrollBar, bar(true));
            if (bars.find('h') != std::string::npos) d_.element(id).set(attrs::horizontalScrollBar, bar(false));
        } else {
            if (j.contains("content")) fail(at(path, "content"), "only a scroll area has content");
            if (j.contains("offset")) fail(at(path, "offset"), "only a scroll area has an offset");
        }

        auto setChildren = [this, id, role](AXValue::List list) {
            const bool rowContainer = role == "AXTable" || role == "AXOutline";
            // Lists are never changed in place, so every childless node
            // shares one empty list.
            auto shared = list.empty() ? emptyList_ : std::make_shared<const AXValue::List>(std::move(list));
            // Every form of the list (the list, visible, in navigation order;
            // the rows of a table or outline) answers it without a copy each.
            Element& e = d_.element(id);
            e.childList = std::move(shared);
            e.childListAsRows = rowContainer;
        };
        if (refs.empty()) {
            setChildren(std::move(children));
        } else {
            deferred_.push_back([this, setChildren, children = std::move(children), refs = std::move(refs)]() mutable {
                for (const Ref& r : refs) children[r.slot] = AXValue(ref(*r.name, r.place));
                setChildren(std::move(children));
            });
        }
        if (j.contains("attributes")) attributes(j["attributes"], at(path, "attributes"), id);
        if (deferred_.size() == deferredBefore) places_.rewind(placesMark);
        return id;
    }

    // The document belongs to whoever parsed it, and is given to the loader
    // to read once and consume.
    static void release(const json& consumed) { JsonDocument::release(consumed); }

    AXUIElement ref(const json& j, Place place) const {
        if (!j.is_string()) fail(place, "expected a text");
        const std::string name = j.get<std::string>();
        auto found = names_.find(name);
        if (found == names_.end()) fail(place, "no node has the id \"" + name + "\"");
        return nodeHandle(d_.element(found->second).pid, found->second);
    }

    void attributes(const json& j, Place path, std::uint32_t element) {
        expectObject(j, path);
        // Values may name other nodes, so they are read once all exist.
        deferred_.push_back([this, &j, path, element] {
            // The element keeps its attributes in a plain list; with an index
            // made once, many attributes still load in linear time. A later
            // answer replaces an earlier one, as when a derived one is overridden.
            std::unordered_map<AttrId, std::size_t> where;
            const auto& existing = d_.element(element).attributes;
            for (std::size_t i = 0; i < existing.size(); ++i) where.emplace(existing[i].id, i);
            for (auto it = j.begin(); it != j.end(); ++it) {
                const Place p = at(path, it.key());
                const AttrId id = attrNamed(it.key(), p);
                Attribute a = attribute(id, it.value(), p);
                auto& list = d_.element(element).attributes;
                if (auto found = where.find(id); found != where.end()) {
                    list[found->second] = std::move(a);
                } else {
                    where.emplace(id, list.size());
                    list.push_back(std::move(a));
                }
            }
        });
    }

    static bool isAnswerSpec(const json& j) {
        if (!j.is_object() || j.empty()) return false;
        for (auto it = j.begin(); it != j.end(); ++it) {
            static const std::set<std::string> keys = {"code", "value", "stages", "settable", "writeCode"};
            if (!keys.count(it.key())) return false;
        }
        return true;
    }

    Answer answer(const json& j, Place place) {
        Answer a;
        if (j.contains("code")) a.code = code(j["code"], at(place, "code"));
        if (j.contains("value")) a.value = value(j["value"], at(place, "value"));
        return a;
    }

    Attribute attribute(AttrId id, const json& j, Place place) {
        Attribute a;
        a.id = id;
        if (!isAnswerSpec(j)) {
            a.base = Answer{kAXErrorSuccess, value(j, place)};
            return a;
        }
        a.base = answer(j, place);
        a.settable = optBool(j, "settable", place, false);
        if (j.contains("writeCode")) a.writeCode = code(j["writeCode"], at(place, "writeCode"));
        if (j.contains("stages")) {
            const json& stages = j["stages"];
            const Place list = at(place, "stages");
            if (!stages.is_array()) fail(list, "expected an array of stages");
            for (std::size_t i = 0; i < stages.size(); ++i) {
                const Place p = item(list, i);
                const json& s = stages[i];
                expectObject(s, p);
                allowOnly(s, p, {"from", "afterWrites", "code", "value"});
                Stage stage;
                if (s.contains("from")) stage.from = seconds(s["from"], at(p, "from"));
                if (s.contains("afterWrites")) {
                    const json& w = s["afterWrites"];
                    const Place wp = at(p, "afterWrites");
                    if (w.is_object() && w.size() == 1) {
                        const Place kp = at(wp, w.begin().key());
                        stage.writesOf = attrNamed(w.begin().key(), kp);
                        stage.writes = static_cast<int>(integer(w.begin().value(), kp, 0, 1 << 30));
                    } else {
                        stage.writesOf = id;
                        stage.writes = static_cast<int>(integer(w, wp, 0, 1 << 30));
                    }
                }
                stage.answer = answer(s, p);
                a.stages.push_back(std::move(stage));
            }
        }
        return a;
    }

    // The nesting of the file is bounded, and so is this recursion.
    AXValue value(const json& j, Place path) {
        if (j.is_string()) return AXValue(j.get<std::string>());
        if (j.is_boolean()) return AXValue(j.get<bool>());
        if (j.is_number()) return AXValue(j.get<double>());
        if (j.is_array()) {
            AXValue::List list;
            list.reserve(j.size());
            for (std::size_t i = 0; i < j.size(); ++i) list.push_back(value(j[i], item(path, i)));
            return AXValue(std::move(list));
        }
        if (j.is_object() && j.size() == 1) {
            const std::string& key = j.begin().key();
            const json& v = j.begin().value();
            const Place p = at(path, key);
            if (key == "ref") return AXValue(ref(v, p));
            if (key == "app") {
                const pid_t pid = static_cast<pid_t>(integer(v, p, 0, std::numeric_limits<std::int32_t>::max()));
                return AXValue(AXUIElementCreateApplication(pid));
            }
            if (key == "point") return AXValue(point(v, p));
            if (key == "size") return AXValue(size(v, p));
            if (key == "rect") return AXValue(rect(v, p));
            if (key == "range") {
                if (!v.is_array() || v.size() != 2) fail(p, "expected [location, length]");
                return AXValue(CFRange{integer(v[0], item(p, 0), 0, std::numeric_limits<std::int64_t>::max()),
                                       integer(v[1], item(p, 1), 0, std::numeric_limits<std::int64_t>::max())});
            }
            if (key == "error") return AXValue(AXErrorValue{code(v, p)});
        }
        fail(path,
             "expected a value: text, true/false, number, array, or one of {\"ref\": id}, {\"app\": pid}, "
             "{\"point\": [x, y]}, {\"size\": [w, h]}, {\"rect\": [x, y, w, h]}, {\"range\": [location, length]}, "
             "{\"error\": code}");
    }

    // Stacks the windows front to back: the frontmost application's first,
    // then the others in listing order, each application's in its order.
    void stackWindows() {
        std::vector<std::size_t> order;
        auto take = [&](const std::vector<std::uint32_t>& windows) {
            for (auto w : windows) order.push_back(*d_.element(w).window);
        };
        if (d_.frontmost) {
            for (const auto& [owner, windows] : appWindows_)
                if (owner == *d_.frontmost) take(windows);
        }
        for (const auto& [owner, windows] : appWindows_)
            if (!d_.frontmost || owner != *d_.frontmost) take(windows);

        // Windows without a number take the ones after the highest given;
        // past the last number, the lowest free ones. A number never wraps
        // to 0 and never repeats.
        constexpr std::uint64_t last = std::numeric_limits<std::uint32_t>::max();
        const std::uint64_t highest = numbers_.empty() ? 0 : *numbers_.rbegin();
        std::uint64_t next = highest + 1;
        std::uint64_t low = 1;
        auto taken = numbers_.begin();
        auto fresh = [&]() -> std::uint32_t {
            if (next <= last) return static_cast<std::uint32_t>(next++);
            while (taken != numbers_.end() && *taken <= low) {
                if (*taken == low) ++low;
                ++taken;
            }
            if (low > highest) fail(Places::root, "more windows than there are window numbers");
            return static_cast<std::uint32_t>(low++);
        };
        for (std::size_t i : order) {
            Window w = pendingWindows_[i];
            if (!w.number) w.number = fresh();
            d_.element(w.element).window = d_.windows.size();
            d_.windows.push_back(w);
        }
    }

    void loadFocusedApplication(const json& root, std::optional<pid_t> focused) {
        Element& sys = d_.element(0);
        std::optional<pid_t> pid = focused ? focused : d_.frontmost;
        if (root.contains("focusedApplication")) {
            const json& f = root["focusedApplication"];
            const Place p = at(Places::root, "focusedApplication");
            if (f.is_number_integer()) {
                pid = static_cast<pid_t>(integer(f, p, 0, std::numeric_limits<std::int32_t>::max()));
            } else if (f.is_null()) {
                pid.reset();
            } else {
                Attribute a = attribute(attrs::focusedApplication, f, p);
                d_.element(0).ensure(attrs::focusedApplication) = std::move(a);
                return;
            }
        }
        if (pid) {
            sys.set(attrs::focusedApplication, Answer{kAXErrorSuccess, AXValue(AXUIElementCreateApplication(*pid))});
            if (const App* a = d_.app(*pid)) {
                const Element& ae = d_.element(a->element);
                if (auto answer = d_.answerOf(ae, attrs::focusedUIElement)) sys.set(attrs::focusedUIElement, *answer);
            }
        } else {
            sys.set(attrs::focusedApplication, Answer{kAXErrorNoValue, std::nullopt});
        }
    }

    Desktop& d_;
    std::string source_;
    Places places_;
    std::unordered_map<std::string, std::uint32_t> names_;
    std::set<std::uint32_t> numbers_;
    std::vector<Window> pendingWindows_;
    std::vector<std::pair<pid_t, std::vector<std::uint32_t>>> appWindows_;
    std::vector<std::function<void()>> deferred_;
    const std::shared_ptr<const AXValue::List> emptyList_ = std::make_shared<const AXValue::List>();
    // Nodes of one role share its text.
    std::unordered_map<std::string, SharedText> roles_;
    SharedText sharedRole(const std::string& role) {
        auto [it, made] = roles_.try_emplace(role);
        if (made) it->second = SharedText(role);
        return it->second;
    }
};

std::string lineAndColumn(const std::string& text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Builds the compact document from the parser's events, and stops at the
// first array or object nested deeper than a desktop file may be, so that
// nothing after it recurses without bound.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    JsonDocument document;
    bool tooDeep = false;
    std::optional<std::size_t> errorAt;   // bytes read when the parser gave up
    std::string lastToken;
    std::string error;
    int errorId = 0;

    bool null() override { return build_.null(), true; }
    bool boolean(bool b) override { return build_.boolean(b), true; }
    bool number_integer(number_integer_t n) override { return build_.integer(n), true; }
    bool number_unsigned(number_unsigned_t n) override { return build_.unsignedInteger(n), true; }
    bool number_float(number_float_t n, const string_t&) override { return build_.floating(n), true; }
    bool string(string_t& s) override { return build_.string(s), true; }
    // Only binary formats have these.
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open() && (build_.openObject(), true); }
    bool start_array(std::size_t) override { return open() && (build_.openArray(), true); }
    bool key(string_t& k) override { return build_.key(k), true; }
    bool end_object() override { return build_.close(), true; }
    bool end_array() override { return build_.close(), true; }

    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) override {
        errorAt = position;
        lastToken = token;
        errorId = e.id;
        error = e.what();
        return false;
    }

private:
    bool open() {
        if (build_.depth() >= kDesktopFileMaxNesting) {
            tooDeep = true;
            return false;
        }
        return true;
    }

    JsonDocument::Builder build_{document};
};

// Where the first array or object nested deeper than `limit` opens. The
// parser stops there without saying where, so the text is scanned again,
// minding texts and comments.
std::size_t firstOpeningBeyond(const std::string& text, std::size_t limit) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '/' && next == '/') {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && next == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) break;
            ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return text.size();
}

}  // namespace

JsonDocument parseDesktopJson(const std::string& text, const std::string& source) {
    Builder builder;
    nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, /*strict=*/true,
                              /*ignore_comments=*/true);
    if (builder.tooDeep) {
        throw DesktopFileError(source + ": at " + lineAndColumn(text, firstOpeningBeyond(text, kDesktopFileMaxNesting)) +
                               ": arrays and objects nested deeper than " + std::to_string(kDesktopFileMaxNesting) +
                               " levels");
    }
    if (builder.errorAt) {
        const std::size_t end = *builder.errorAt;
        if (builder.errorId == 406) {
            // A number beyond the range of a double: point at its start.
            const std::size_t start = end >= builder.lastToken.size() ? end - builder.lastToken.size() : 0;
            std::string number = builder.lastToken;
            if (number.size() > 40) number = number.substr(0, 37) + "...";
            throw DesktopFileError(source + ": at " + lineAndColumn(text, start) + ": the number " + number +
                                   " is too large to hold");
        }
        // The library's message names the line and column too, before the
        // first ": "; what follows may quote the bytes last read, which the
        // error escapes as every message does (\xHH for a byte that is not
        // UTF-8).
        std::string what = builder.error;
        if (auto colon = what.find(": "); colon != std::string::npos) what = what.substr(colon + 2);
        throw DesktopFileError(source + ": at " + lineAndColumn(text, end ? end - 1 : 0) + ": not valid JSON (" +
                               what + ")");
    }
    return std::move(builder.document);
}

namespace {

// `document` is consumed by the loader as it goes; its keys outlive the
// loading, as the places naming them must.
void loadDocument(Desktop& desktop, const JsonDocument& document, const std::string& source) {
    Desktop fresh;
    fresh.clear(/*addSelf=*/false);
    Loader(fresh, source).load(document.root());
    // A new desktop for whoever holds on to the one before (window numbers,
    // elements): it must not pass for the old one.
    const std::uint64_t generation = desktop.generation;
    desktop = std::move(fresh);
    desktop.generation = generation + 1;
    KeyMapper::shared().setCurrentLayout(desktop.keyboardLayout);
    RunLoop::main().reset();
    scheduleTimedChanges(desktop);
}

}  // namespace

void loadDesktopJson(Desktop& desktop, const std::string& text, const std::string& source) {
    loadDocument(desktop, parseDesktopJson(text, source), source);
}

void applyDesktopDefaults(const Desktop& desktop) {
    auto& store = UserDefaults::standard();
    store.setValues(desktop.initialDefaults);
}

void loadDesktopFile(Desktop& desktop, const std::filesystem::path& path) {
    std::string text;
    if (auto failure = readRegularFile(path, kDesktopFileMaxBytes, text)) {
        if (failure->kind == ReadFailure::Kind::folder) throw DesktopFileError(path.string() + ": is a folder, not a desktop file");
        if (failure->tooLarge())
            throw DesktopFileError(path.string() + ": is larger than the " + sizeInWords(kDesktopFileMaxBytes) +
                                   " a desktop file may hold");
        if (failure->kind == ReadFailure::Kind::notRegular)
            throw DesktopFileError(path.string() + ": is not a regular file (a pipe or a device is not read)");
        throw DesktopFileError(path.string() + ": cannot be read: " + failure->reason);
    }
    const JsonDocument document = parseDesktopJson(text, path.string());
    // Nothing reads the text once it is parsed: it goes before the desktop
    // is made.
    std::string().swap(text);
    loadDocument(desktop, document, path.string());
}

}  // namespace platform::sim
