#include "platform/sim/desktop_file.h"

#include "platform/services/key_mapper.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

namespace platform::sim {
namespace {

using nlohmann::json;

class Loader {
public:
    Loader(Desktop& d, std::string source) : d_(d), source_(std::move(source)) {}

    void load(const json& root) {
        expectObject(root, "");
        allowOnly(root, "",
                  {"screens", "mainScreen", "separateSpaces", "trusted", "keyboardLayout", "pointer",
                   "focusedApplication", "apps", "self", "comment"});
        loadScreens(root);
        d_.separateSpaces = optBool(root, "separateSpaces", "", true);
        d_.trusted = optBool(root, "trusted", "", true);
        if (root.contains("keyboardLayout")) {
            d_.keyboardLayout = str(root["keyboardLayout"], "/keyboardLayout");
            bool known = false;
            std::string names;
            for (auto layout : KeyMapper::availableLayouts()) {
                known = known || layout == d_.keyboardLayout;
                names += (names.empty() ? "\"" : ", \"") + std::string(layout) + "\"";
            }
            if (!known) fail("/keyboardLayout", "unknown keyboard layout; known: " + names);
        }
        if (root.contains("pointer")) d_.pointer = point(root["pointer"], "/pointer");

        std::optional<pid_t> focusedPid;
        if (root.contains("apps")) {
            const json& apps = root["apps"];
            if (!apps.is_array()) fail("/apps", "expected an array of applications");
            std::set<pid_t> seen;
            for (std::size_t i = 0; i < apps.size(); ++i) {
                const std::string path = "/apps/" + std::to_string(i);
                loadApp(apps[i], path, seen, focusedPid, false);
            }
        }
        if (root.contains("self")) {
            std::set<pid_t> seen;
            for (const auto& a : d_.apps) seen.insert(a.pid);
            loadApp(root["self"], "/self", seen, focusedPid, true);
        } else {
            d_.selfApp();
        }
        stackWindows();
        for (auto& step : deferred_) step();
        loadFocusedApplication(root, focusedPid);
    }

private:
    [[noreturn]] void fail(const std::string& path, const std::string& problem) const {
        throw DesktopFileError(source_ + ": at " + (path.empty() ? "/" : path) + ": " + problem);
    }

    void expectObject(const json& j, const std::string& path) const {
        if (!j.is_object()) fail(path, "expected an object");
    }

    void allowOnly(const json& j, const std::string& path, std::initializer_list<const char*> keys) const {
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) fail(path + "/" + it.key(), "unknown field \"" + it.key() + "\"");
        }
    }

    bool optBool(const json& j, const char* key, const std::string& path, bool fallback) const {
        if (!j.contains(key)) return fallback;
        if (!j[key].is_boolean()) fail(path + "/" + key, "expected true or false");
        return j[key].get<bool>();
    }

    std::string str(const json& j, const std::string& path) const {
        if (!j.is_string()) fail(path, "expected a text");
        return j.get<std::string>();
    }

    long long integer(const json& j, const std::string& path, long long lo, long long hi) const {
        if (!j.is_number_integer() && !j.is_number_unsigned()) fail(path, "expected a whole number");
        long long v;
        if (j.is_number_unsigned()) {
            auto u = j.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                fail(path, "number out of range");
            v = static_cast<long long>(u);
        } else {
            v = j.get<long long>();
        }
        if (v < lo || v > hi) {
            fail(path, "number out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
        }
        return v;
    }

    // A coordinate: a number, or one of the texts "nan", "inf", "-inf", "-0"
    // for values JSON cannot spell.
    double number(const json& j, const std::string& path) const {
        if (j.is_number()) return j.get<double>();
        if (j.is_string()) {
            const auto s = j.get<std::string>();
            if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
            if (s == "inf") return std::numeric_limits<double>::infinity();
            if (s == "-inf") return -std::numeric_limits<double>::infinity();
            if (s == "-0") return -0.0;
        }
        fail(path, "expected a number (or \"nan\", \"inf\", \"-inf\", \"-0\")");
    }

    double seconds(const json& j, const std::string& path) const {
        if (!j.is_number() || j.get<double>() < 0) fail(path, "expected a time in seconds, 0 or more");
        return j.get<double>();
    }

    std::vector<double> numbers(const json& j, const std::string& path, std::size_t count, const char* what) const {
        if (!j.is_array() || j.size() != count) fail(path, std::string("expected ") + what);
        std::vector<double> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(number(j[i], path + "/" + std::to_string(i)));
        return out;
    }

    CGPoint point(const json& j, const std::string& path) const {
        auto n = numbers(j, path, 2, "[x, y]");
        return {n[0], n[1]};
    }
    CGSize size(const json& j, const std::string& path) const {
        auto n = numbers(j, path, 2, "[width, height]");
        return {n[0], n[1]};
    }
    CGRect rect(const json& j, const std::string& path) const {
        auto n = numbers(j, path, 4, "[x, y, width, height]");
        return CGRect(n[0], n[1], n[2], n[3]);
    }

    AXError code(const json& j, const std::string& path) const {
        return static_cast<AXError>(integer(j, path, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max()));
    }

    void loadScreens(const json& root) {
        if (!root.contains("screens")) {
            d_.screens.push_back(Screen{CGRect(0, 0, 1440, 900)});
        } else {
            const json& screens = root["screens"];
            if (!screens.is_array()) fail("/screens", "expected an array of screens");
            for (std::size_t i = 0; i < screens.size(); ++i) {
                const std::string path = "/screens/" + std::to_string(i);
                const json& s = screens[i];
                if (s.is_array()) {
                    d_.screens.push_back(Screen{rect(s, path)});
                } else {
                    expectObject(s, path);
                    allowOnly(s, path, {"frame"});
                    if (!s.contains("frame")) fail(path, "missing \"frame\"");
                    d_.screens.push_back(Screen{rect(s["frame"], path + "/frame")});
                }
            }
        }
        d_.mainScreen = d_.screens.empty() ? std::nullopt : std::optional<std::size_t>(0);
        if (root.contains("mainScreen")) {
            const json& m = root["mainScreen"];
            if (m.is_null()) {
                d_.mainScreen.reset();
            } else if (m.is_array()) {
                // A main screen that is not in the list, as while displays
                // are being rearranged.
                d_.mainScreen.reset();
                d_.detachedMainScreen = Screen{rect(m, "/mainScreen")};
            } else {
                const auto index = integer(m, "/mainScreen", 0, static_cast<long long>(d_.screens.size()) - 1);
                d_.mainScreen = static_cast<std::size_t>(index);
            }
        }
    }

    void loadApp(const json& j, const std::string& path, std::set<pid_t>& seen, std::optional<pid_t>& focused,
                 bool isSelf) {
        expectObject(j, path);
        allowOnly(j, path,
                  {"pid", "bundleId", "name", "frontmost", "accessibilityFocused", "launchAt", "quitAt", "vanished",
                   "pidError", "attributes", "windows", "focusedWindow", "mainWindow", "focusedElement",
                   "multipleReadError", "comment"});
        if (!j.contains("pid") && !isSelf) fail(path, "missing \"pid\"");
        pid_t pid = j.contains("pid")
                        ? static_cast<pid_t>(integer(j["pid"], path + "/pid", 0, std::numeric_limits<std::int32_t>::max()))
                        : kDefaultSelfPid;
        if (seen.count(pid)) fail(path + "/pid", "process identifier " + std::to_string(pid) + " is used twice");
        seen.insert(pid);

        App& app = d_.addApp(pid);
        app.isSelf = isSelf;
        const std::uint32_t appElement = app.element;
        if (isSelf) {
            app.bundleIdentifier = kSelfBundleIdentifier;
            app.name = "Pagrove";
        }
        if (j.contains("bundleId"))
            app.bundleIdentifier = j["bundleId"].is_null() ? std::nullopt
                                                            : std::optional(str(j["bundleId"], path + "/bundleId"));
        if (j.contains("name"))
            app.name = j["name"].is_null() ? std::nullopt : std::optional(str(j["name"], path + "/name"));
        if (j.contains("launchAt")) app.launchAt = secondsToNanoseconds(seconds(j["launchAt"], path + "/launchAt"));
        if (j.contains("quitAt"))
            app.quitAt = secondsToNanoseconds(seconds(j["quitAt"], path + "/quitAt"));
        app.vanished = optBool(j, "vanished", path, false);
        if (optBool(j, "frontmost", path, false)) {
            if (d_.frontmost) fail(path + "/frontmost", "two applications are frontmost");
            d_.frontmost = pid;
        }
        if (optBool(j, "accessibilityFocused", path, false)) {
            if (focused) fail(path + "/accessibilityFocused", "two applications hold accessibility focus");
            focused = pid;
        }
        Element& ae = d_.element(appElement);
        if (j.contains("pidError")) ae.pidError = code(j["pidError"], path + "/pidError");
        if (j.contains("multipleReadError"))
            ae.multipleReadError = code(j["multipleReadError"], path + "/multipleReadError");
        if (auto name = d_.app(pid)->name) ae.set(attrs::title, Answer{kAXErrorSuccess, AXValue(*name)});

        std::vector<std::uint32_t> windowElements;
        if (j.contains("windows")) {
            const json& ws = j["windows"];
            if (!ws.is_array()) fail(path + "/windows", "expected an array of windows");
            for (std::size_t i = 0; i < ws.size(); ++i) {
                windowElements.push_back(
                    node(ws[i], path + "/windows/" + std::to_string(i), pid, appElement, /*isWindow=*/true));
            }
        }
        appWindows_.push_back({pid, windowElements});

        AXValue::List windowList;
        for (auto w : windowElements) windowList.emplace_back(d_.handle(w));
        d_.element(appElement).set(attrs::windows, Answer{kAXErrorSuccess, AXValue(std::move(windowList))});

        // Focused and main window default to the front window; null means none.
        auto windowAttr = [&](const char* key, AttrId id) {
            Answer answer{kAXErrorNoValue, std::nullopt};
            if (!windowElements.empty()) answer = Answer{kAXErrorSuccess, AXValue(d_.handle(windowElements.front()))};
            if (j.contains(key)) {
                const json& v = j[key];
                const std::string p = path + "/" + key;
                if (v.is_null()) {
                    answer = Answer{kAXErrorNoValue, std::nullopt};
                    d_.element(appElement).set(id, answer);
                } else if (v.is_string()) {
                    deferred_.push_back([this, appElement, id, v, p] {
                        d_.element(appElement).set(id, Answer{kAXErrorSuccess, AXValue(d_.handle(ref(v, p)))});
                    });
                } else {
                    deferred_.push_back([this, appElement, id, v, p] { d_.element(appElement).ensure(id) = attribute(id, v, p); });
                }
                if (!v.is_null()) return;
            }
            d_.element(appElement).set(id, answer);
        };
        windowAttr("focusedWindow", attrs::focusedWindow);
        windowAttr("mainWindow", attrs::mainWindow);
        if (j.contains("focusedElement")) {
            const json v = j["focusedElement"];
            const std::string p = path + "/focusedElement";
            // An id names the focused node; null means none; anything else
            // is an answer as under "attributes" (a code, a value of any kind).
            deferred_.push_back([this, appElement, v, p] {
                if (v.is_string()) {
                    d_.element(appElement).set(attrs::focusedUIElement, Answer{kAXErrorSuccess, AXValue(d_.handle(ref(v, p)))});
                } else if (v.is_null()) {
                    d_.element(appElement).set(attrs::focusedUIElement, Answer{kAXErrorNoValue, std::nullopt});
                } else {
                    d_.element(appElement).ensure(attrs::focusedUIElement) = attribute(attrs::focusedUIElement, v, p);
                }
            });
        }
        if (j.contains("attributes")) attributes(j["attributes"], path + "/attributes", appElement);
    }

    // Creates the element a node describes, with its subtree; answers its id.
    std::uint32_t node(const json& j, const std::string& path, pid_t pid, std::uint32_t parent, bool isWindow) {
        expectObject(j, path);
        std::string role;
        std::optional<CGRect> frame;
        std::vector<std::string> extra;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key().rfind("AX", 0) == 0) {
                if (!role.empty()) fail(path + "/" + it.key(), "a node has one role");
                role = it.key();
                frame = rect(it.value(), path + "/" + it.key());
            }
        }
        if (j.contains("role")) {
            if (!role.empty()) fail(path + "/role", "the role is given twice");
            role = str(j["role"], path + "/role");
        }
        if (role.empty()) fail(path, "a node needs a role: {\"AXGroup\": [x, y, width, height]} or \"role\"");
        if (j.contains("frame")) {
            if (frame) fail(path + "/frame", "the frame is given twice");
            frame = rect(j["frame"], path + "/frame");
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            static const std::set<std::string> known = {
                "role", "frame", "id", "children", "bars", "content", "offset", "attributes", "multipleReadError",
                "pidError", "number", "layer", "title", "fullScreen", "comment", "windowNumberError"};
            if (it.key().rfind("AX", 0) == 0 || known.count(it.key())) continue;
            fail(path + "/" + it.key(), "unknown field \"" + it.key() + "\"");
        }
        if (!isWindow) {
            for (const char* k : {"number", "layer", "title", "fullScreen", "windowNumberError"})
                if (j.contains(k)) fail(path + "/" + k, std::string("\"") + k + "\" belongs on a window");
        }

        const std::uint32_t id = d_.addElement(pid, role, parent);
        if (j.contains("id")) {
            const std::string name = str(j["id"], path + "/id");
            if (names_.count(name)) fail(path + "/id", "the id \"" + name + "\" is used twice");
            names_.insert(name);
            d_.element(id).name = name;
        }
        if (j.contains("multipleReadError"))
            d_.element(id).multipleReadError = code(j["multipleReadError"], path + "/multipleReadError");
        if (j.contains("pidError")) d_.element(id).pidError = code(j["pidError"], path + "/pidError");

        if (isWindow) {
            Window w;
            w.owner = pid;
            w.bounds = frame.value_or(CGRect(0, 0, 0, 0));
            w.element = id;
            if (j.contains("layer"))
                w.layer = static_cast<int>(integer(j["layer"], path + "/layer", -100000, 100000));
            if (j.contains("title")) w.title = str(j["title"], path + "/title");
            if (j.contains("number")) {
                w.number = static_cast<std::uint32_t>(integer(j["number"], path + "/number", 1, 0xffffffffLL));
                if (numbers_.count(w.number)) fail(path + "/number", "window number used twice");
            }
            if (j.contains("windowNumberError"))
                d_.element(id).windowNumberError = code(j["windowNumberError"], path + "/windowNumberError");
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
                    d_.element(id).ensure(attrs::fullScreen) = attribute(attrs::fullScreen, f, path + "/fullScreen");
                }
            } else {
                d_.element(id).set(attrs::fullScreen, full);
            }
        } else if (frame) {
            d_.element(id).set(attrs::position, Answer{kAXErrorSuccess, AXValue(frame->origin)});
            d_.element(id).set(attrs::size, Answer{kAXErrorSuccess, AXValue(frame->size)});
        }

        // Children: nodes, references to other nodes ({"ref": id}), or any
        // other value, which the list then holds as it is.
        AXValue::List children;
        std::vector<std::pair<std::size_t, json>> refs;
        if (j.contains("children")) {
            const json& cs = j["children"];
            if (!cs.is_array()) fail(path + "/children", "expected an array");
            for (std::size_t i = 0; i < cs.size(); ++i) {
                const std::string p = path + "/children/" + std::to_string(i);
                const json& c = cs[i];
                if (c.is_object() && c.contains("ref") && c.size() == 1) {
                    refs.push_back({children.size(), c});
                    children.emplace_back(false);  // filled in once every node exists
                    refsPaths_.push_back(p);
                } else if (c.is_object()) {
                    children.emplace_back(d_.handle(node(c, p, pid, id, false)));
                } else {
                    children.push_back(value(c, p));
                }
            }
        }
        const bool scrollArea = role == "AXScrollArea";
        std::string bars;
        if (j.contains("bars")) {
            if (!scrollArea) fail(path + "/bars", "only a scroll area has scroll bars");
            bars = str(j["bars"], path + "/bars");
            if (bars.find_first_not_of("vh") != std::string::npos)
                fail(path + "/bars", "expected \"v\", \"h\", \"vh\" or \"\"");
        }
        if (scrollArea) {
            const CGRect f = frame.value_or(CGRect());
            d_.element(id).contentSize = j.contains("content") ? size(j["content"], path + "/content") : f.size;
            if (j.contains("offset")) d_.element(id).contentOffset = point(j["offset"], path + "/offset");
            auto bar = [&](bool vertical) {
                const CGRect r = vertical ? CGRect(f.origin.x + f.size.width - 15, f.origin.y, 15, f.size.height)
                                          : CGRect(f.origin.x, f.origin.y + f.size.height - 15, f.size.width, 15);
                const std::uint32_t b = d_.addElement(pid, "AXScrollBar", id);
                d_.element(b).set(attrs::position, Answer{kAXErrorSuccess, AXValue(r.origin)});
                d_.element(b).set(attrs::size, Answer{kAXErrorSuccess, AXValue(r.size)});
                d_.element(b).set(attr("AXOrientation"),
                                  Answer{kAXErrorSuccess, AXValue(vertical ? "AXVerticalOrientation"
                                                                           : "AXHorizontalOrientation")});
                children.emplace_back(d_.handle(b));
                return Answer{kAXErrorSuccess, AXValue(d_.handle(b))};
            };
            const Answer none{kAXErrorSuccess, std::nullopt};
            // Made before the element is looked up: making a bar adds elements.
            const Answer vertical = bars.find('v') != std::string::npos ? bar(true) : none;
            const Answer horizontal = bars.find('h') != std::string::npos ? bar(false) : none;
            d_.element(id).set(attrs::verticalScrollBar, vertical);
            d_.element(id).set(attrs::horizontalScrollBar, horizontal);
        } else {
            if (j.contains("content")) fail(path + "/content", "only a scroll area has content");
            if (j.contains("offset")) fail(path + "/offset", "only a scroll area has an offset");
        }

        auto setChildren = [this, id, role](AXValue::List list) {
            const bool rowContainer = role == "AXTable" || role == "AXOutline";
            AXValue shared(std::move(list));
            Element& e = d_.element(id);
            e.set(attrs::children, Answer{kAXErrorSuccess, shared});
            if (rowContainer) {
                e.set(attrs::rows, Answer{kAXErrorSuccess, shared});
                e.set(attrs::visibleRows, Answer{kAXErrorSuccess, shared});
            } else {
                e.set(attrs::visibleChildren, Answer{kAXErrorSuccess, shared});
                e.set(attrs::childrenInNavigationOrder, Answer{kAXErrorSuccess, shared});
            }
        };
        if (refs.empty()) {
            setChildren(std::move(children));
        } else {
            const std::size_t firstPath = refsPaths_.size() - refs.size();
            deferred_.push_back([this, setChildren, children, refs, firstPath]() mutable {
                for (std::size_t k = 0; k < refs.size(); ++k) {
                    children[refs[k].first] = AXValue(d_.handle(ref(refs[k].second["ref"], refsPaths_[firstPath + k] + "/ref")));
                }
                setChildren(std::move(children));
            });
        }
        if (j.contains("attributes")) attributes(j["attributes"], path + "/attributes", id);
        return id;
    }

    std::uint32_t ref(const json& j, const std::string& path) const {
        const std::string name = str(j, path);
        auto id = d_.elementNamed(name);
        if (!id) fail(path, "no node has the id \"" + name + "\"");
        return *id;
    }

    void attributes(const json& j, const std::string& path, std::uint32_t element) {
        expectObject(j, path);
        for (auto it = j.begin(); it != j.end(); ++it) {
            const AttrId id = attr(it.key());
            const json v = it.value();
            const std::string p = path + "/" + it.key();
            // Values may name other nodes, so they are read once all exist.
            deferred_.push_back([this, element, id, v, p] { d_.element(element).ensure(id) = attribute(id, v, p); });
        }
    }

    static bool isAnswerSpec(const json& j) {
        if (!j.is_object() || j.empty()) return false;
        for (auto it = j.begin(); it != j.end(); ++it) {
            static const std::set<std::string> keys = {"code", "value", "stages", "settable", "writeCode"};
            if (!keys.count(it.key())) return false;
        }
        return true;
    }

    Answer answer(const json& j, const std::string& path) const {
        Answer a;
        if (j.contains("code")) a.code = code(j["code"], path + "/code");
        if (j.contains("value")) a.value = value(j["value"], path + "/value");
        return a;
    }

    Attribute attribute(AttrId id, const json& j, const std::string& path) const {
        Attribute at;
        at.id = id;
        if (!isAnswerSpec(j)) {
            at.base = Answer{kAXErrorSuccess, value(j, path)};
            return at;
        }
        at.base = answer(j, path);
        at.settable = optBool(j, "settable", path, false);
        if (j.contains("writeCode")) at.writeCode = code(j["writeCode"], path + "/writeCode");
        if (j.contains("stages")) {
            const json& stages = j["stages"];
            if (!stages.is_array()) fail(path + "/stages", "expected an array of stages");
            for (std::size_t i = 0; i < stages.size(); ++i) {
                const std::string p = path + "/stages/" + std::to_string(i);
                const json& s = stages[i];
                expectObject(s, p);
                allowOnly(s, p, {"from", "afterWrites", "code", "value"});
                Stage stage;
                if (s.contains("from")) stage.from = secondsToNanoseconds(seconds(s["from"], p + "/from"));
                if (s.contains("afterWrites")) {
                    const json& w = s["afterWrites"];
                    if (w.is_object() && w.size() == 1) {
                        stage.writesOf = attr(w.begin().key());
                        stage.writes = static_cast<int>(integer(w.begin().value(), p + "/afterWrites/" + w.begin().key(), 0, 1 << 30));
                    } else {
                        stage.writesOf = id;
                        stage.writes = static_cast<int>(integer(w, p + "/afterWrites", 0, 1 << 30));
                    }
                }
                stage.answer = answer(s, p);
                at.stages.push_back(std::move(stage));
            }
        }
        return at;
    }

    AXValue value(const json& j, const std::string& path) const {
        if (j.is_string()) return AXValue(j.get<std::string>());
        if (j.is_boolean()) return AXValue(j.get<bool>());
        if (j.is_number()) return AXValue(j.get<double>());
        if (j.is_array()) {
            AXValue::List list;
            for (std::size_t i = 0; i < j.size(); ++i) list.push_back(value(j[i], path + "/" + std::to_string(i)));
            return AXValue(std::move(list));
        }
        if (j.is_object() && j.size() == 1) {
            const std::string key = j.begin().key();
            const json& v = j.begin().value();
            const std::string p = path + "/" + key;
            if (key == "ref") return AXValue(d_.handle(ref(v, p)));
            if (key == "app") {
                const pid_t pid = static_cast<pid_t>(integer(v, p, 0, std::numeric_limits<std::int32_t>::max()));
                return AXValue(AXUIElementCreateApplication(pid));
            }
            if (key == "point") return AXValue(point(v, p));
            if (key == "size") return AXValue(size(v, p));
            if (key == "rect") return AXValue(rect(v, p));
            if (key == "range") {
                if (!v.is_array() || v.size() != 2) fail(p, "expected [location, length]");
                return AXValue(CFRange{integer(v[0], p + "/0", 0, std::numeric_limits<std::int64_t>::max()),
                                       integer(v[1], p + "/1", 0, std::numeric_limits<std::int64_t>::max())});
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
        auto take = [&](pid_t pid) {
            for (const auto& [owner, windows] : appWindows_) {
                if (owner != pid) continue;
                for (auto w : windows) order.push_back(*d_.element(w).window);
            }
        };
        if (d_.frontmost) take(*d_.frontmost);
        for (const auto& [owner, _] : appWindows_)
            if (!d_.frontmost || owner != *d_.frontmost) take(owner);
        std::uint32_t next = 1;
        for (auto n : numbers_) next = std::max(next, n + 1);
        for (std::size_t i : order) {
            Window w = pendingWindows_[i];
            if (!w.number) w.number = next++;
            d_.element(w.element).window = d_.windows.size();
            d_.windows.push_back(w);
        }
    }

    void loadFocusedApplication(const json& root, std::optional<pid_t> focused) {
        Element& sys = d_.element(0);
        std::optional<pid_t> pid = focused ? focused : d_.frontmost;
        if (root.contains("focusedApplication")) {
            const json& f = root["focusedApplication"];
            if (f.is_number_integer()) {
                pid = static_cast<pid_t>(integer(f, "/focusedApplication", 0, std::numeric_limits<std::int32_t>::max()));
            } else if (f.is_null()) {
                pid.reset();
            } else {
                sys.ensure(attrs::focusedApplication) = attribute(attrs::focusedApplication, f, "/focusedApplication");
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
    std::set<std::string> names_;
    std::set<std::uint32_t> numbers_;
    std::vector<Window> pendingWindows_;
    std::vector<std::pair<pid_t, std::vector<std::uint32_t>>> appWindows_;
    std::vector<std::function<void()>> deferred_;
    std::vector<std::string> refsPaths_;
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

}  // namespace

void loadDesktopJson(Desktop& desktop, const std::string& text, const std::string& source) {
    json root;
    try {
        root = json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        if (auto colon = what.rfind(": "); colon != std::string::npos) what = what.substr(colon + 2);
        throw DesktopFileError(source + ": at " + lineAndColumn(text, e.byte ? e.byte - 1 : 0) +
                               ": not valid JSON (" + what + ")");
    }
    Desktop fresh;
    fresh.clear(/*addSelf=*/false);
    Loader(fresh, source).load(root);
    desktop = std::move(fresh);
    KeyMapper::shared().setCurrentLayout(desktop.keyboardLayout);
    RunLoop::main().reset();
}

void loadDesktopFile(Desktop& desktop, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DesktopFileError(path.string() + ": cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    loadDesktopJson(desktop, buffer.str(), path.string());
}

}  // namespace platform::sim
