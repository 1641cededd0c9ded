#include "platform/foundation/user_defaults.h"

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <system_error>

#include "platform/foundation/property_list_check.h"
#include "platform/foundation/read_file.h"
#include "platform/printable_text.h"
#include "platform/foundation/replace_file.h"

namespace platform {
namespace {

struct Registry {
    std::optional<std::filesystem::path> directory;
    bool isVolatile = false;
    std::function<void(const std::string&)> sink;
    std::function<void(const std::string&)> writeFailureSink;
    std::map<std::string, std::unique_ptr<UserDefaults>, std::less<>> stores;
    std::map<std::uint64_t, UserDefaults::ChangeObserver> observers;
    std::uint64_t nextObserver = 1;
};

Registry& registry() {
    static Registry* const r = new Registry;  // never destroyed, see WindowServer::shared()
    return *r;
}

void report(const std::string& message) {
    auto& r = registry();
    if (r.sink) {
        r.sink(message);
    } else {
        std::cerr << "pagrove: " << printableText(message) << "\n";
    }
}

// A change that did not reach the file.
void reportWriteFailure(const std::string& message) {
    auto& r = registry();
    if (r.writeFailureSink) r.writeFailureSink(message);
    else report(message);
}

using plist_check::kMaxFileSize;

std::shared_ptr<void> own(plist_t node) {
    return std::shared_ptr<void>(node, [](void* p) { plist_free(static_cast<plist_t>(p)); });
}

plist_t document(const std::shared_ptr<void>& d) { return static_cast<plist_t>(d.get()); }

// Removes every entry under `key`: a binary file may hold a key twice, and
// a stale copy left behind would be read in place of the new value.
void removeAll(plist_t dict, const std::string& key) {
    for (std::uint32_t guard = plist_dict_get_size(dict) + 1; guard-- && plist_dict_get_item(dict, key.c_str());)
        plist_dict_remove_item(dict, key.c_str());
}

plist_t node(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> plist_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) return plist_new_bool(v);
            else if constexpr (std::is_same_v<T, std::int64_t>) return plist_new_uint(static_cast<uint64_t>(v));
            else if constexpr (std::is_same_v<T, double>) return plist_new_real(v);
            else return plist_new_string(v.c_str());
        },
        value);
}

// The value of a node of a kind the store reads; absent for other kinds.
std::optional<DefaultsValue> scalar(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return DefaultsValue(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // The library keeps integers as 64 unsigned bits and marks the
            // ones beyond the signed range; such a one compares unequal to a
            // plain integer of the same bits, and is not an integer we read.
            auto probe = own(plist_new_uint(u));
            if (!plist_compare_node_value(node, document(probe))) return std::nullopt;
            return DefaultsValue(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return DefaultsValue(d);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return DefaultsValue(text ? std::string(text, static_cast<std::size_t>(length)) : std::string());
        }
        default:
            return std::nullopt;
    }
}

// The dictionary with one entry per key, the last of each: the one every
// reader takes. The library keeps repeated keys of a binary file as they
// are, and would write them out only for the next read to drop all but one.
std::shared_ptr<void> withoutRepeatedKeys(plist_t dict) {
    auto out = own(plist_new_dict());
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dict, iter, &key, &item);
        if (!key) break;
        plist_dict_set_item(document(out), key, plist_copy(item));
        std::free(key);
    }
    std::free(iter);
    return out;
}

// Why the reader would refuse a file of these bytes (completing "would be
// written out ..."), or nothing. Every limit of the reader is checked, so a
// file the store writes is one it reads and writes again.
std::optional<std::string> refusedOnReading(std::string_view xml) {
    using namespace plist_check;
    if (xml.size() > kMaxFileSize)
        return "as " + std::to_string(xml.size()) + " bytes, larger than the " + std::to_string(kMaxFileSize >> 20) +
               " MiB this program reads";
    const Finding finding = checkXml(xml);
    if (finding.verdict != Verdict::sound)
        return "holding " + finding.detail + ", which this program would not read back as it was";
    return std::nullopt;
}

const char* kForThisRunOnly = "; it is left as it is and never written, so changes to settings last for this run only";
const char* kNotADictionary = "holds a property list whose top level is not a dictionary";

}  // namespace

UserDefaults& UserDefaults::standard() { return forDomain(kPagroveBundleIdentifier); }

UserDefaults& UserDefaults::forDomain(const std::string& domain) {
    auto& r = registry();
    auto it = r.stores.find(domain);
    if (it == r.stores.end()) {
        it = r.stores.emplace(domain, std::make_unique<UserDefaults>(domain)).first;
    }
    return *it->second;
}

std::filesystem::path UserDefaults::storageDirectory() {
    auto& r = registry();
    if (r.directory) return *r.directory;
    if (const char* dir = std::getenv("PAGROVE_DEFAULTS_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "pagrove";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".config" / "pagrove";
}

void UserDefaults::setStorageDirectory(const std::filesystem::path& dir) {
    auto& r = registry();
    r.directory = dir;
    r.isVolatile = false;
    for (auto& [_, store] : r.stores) store->load();
    for (auto& [_, store] : r.stores) store->didChange("");
}

void UserDefaults::useVolatileStorage() {
    auto& r = registry();
    r.isVolatile = true;
    for (auto& [_, store] : r.stores) {
        store->values_.clear();
        store->otherKeys_.clear();
        store->document_.reset();
        store->writable_ = true;
    }
    for (auto& [_, store] : r.stores) store->didChange("");
}

void UserDefaults::setMessageSink(std::function<void(const std::string&)> sink) {
    registry().sink = std::move(sink);
}

void UserDefaults::setWriteFailureSink(std::function<void(const std::string&)> sink) {
    registry().writeFailureSink = std::move(sink);
}

UserDefaults::UserDefaults(std::string domain) : domain_(std::move(domain)) { load(); }

std::uint64_t UserDefaults::addChangeObserver(ChangeObserver observer) {
    auto& r = registry();
    const std::uint64_t token = r.nextObserver++;
    r.observers.emplace(token, std::move(observer));
    return token;
}

void UserDefaults::removeChangeObserver(std::uint64_t token) { registry().observers.erase(token); }

void UserDefaults::didChange(const std::string& key) {
    // An observer may add or remove observers, itself included: each one
    // registered now is told unless it is removed before its turn.
    auto& r = registry();
    std::vector<std::uint64_t> tokens;
    for (const auto& [token, _] : r.observers) tokens.push_back(token);
    for (std::uint64_t token : tokens) {
        auto it = r.observers.find(token);
        if (it == r.observers.end()) continue;
        const ChangeObserver observer = it->second;
        if (observer) observer(*this, key);
    }
}

std::filesystem::path UserDefaults::filePath() const {
    return storageDirectory() / (domain_ + ".plist");
}

void UserDefaults::load() {
    values_.clear();
    otherKeys_.clear();
    document_.reset();
    writable_ = true;
    if (registry().isVolatile) return;
    const auto path = filePath();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        leaveInPlace("could not be read (" + ec.message() + ")");
        return;
    }
    if (!std::filesystem::exists(status)) return;
    std::string data;
    if (auto failure = readRegularFile(path, static_cast<std::size_t>(kMaxFileSize), data)) {
        leaveInPlace(failure->tooLarge() ? "was not read: " + failure->reason
                                       : "could not be read (" + failure->reason + ")");
        return;
    }
    decode(data);
}

void UserDefaults::decode(const std::string& data) {
    using namespace plist_check;
    if (data.empty()) {
        setAside("the file is empty");
        return;
    }
    auto take = [this](const std::string& key, std::optional<DefaultsValue> value) {
        // A later entry under the same key wins, as in the library.
        if (value) {
            values_[key] = std::move(*value);
            otherKeys_.erase(key);
        } else {
            values_.erase(key);
            otherKeys_.insert(key);
        }
    };
    plist_t root = nullptr;
    if (isBinary(data)) {
        auto contents = readBinary(data);
        if (contents.finding.verdict == Verdict::notPropertyList) return setAside(contents.finding.detail);
        if (contents.finding.verdict == Verdict::beyondLimits) return leaveUnread(contents.finding.detail);
        if (!contents.topIsDictionary) return leaveInPlace(kNotADictionary);
        for (auto& entry : contents.entries) take(entry.key, std::move(entry.value));
        if (contents.finding.verdict == Verdict::notRewritable)
            return leaveInPlace("holds " + contents.finding.detail + ", which would not be written back as it was");
        plist_from_bin(data.data(), static_cast<uint32_t>(data.size()), &root);
        if (!root || plist_get_node_type(root) != PLIST_DICT) {
            if (root) plist_free(root);
            return leaveInPlace("could not be taken up by the property-list library to be written back");
        }
        document_ = own(root);
        if (contents.entries.size() != values_.size() + otherKeys_.size()) document_ = withoutRepeatedKeys(root);
        return;
    }

    // A byte-order mark is allowed in XML, but the library does not take it.
    std::string_view xml(data);
    if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
    const Finding finding = checkXml(xml);
    if (finding.verdict == Verdict::notPropertyList) return setAside(finding.detail);
    if (finding.verdict == Verdict::beyondLimits) return leaveUnread(finding.detail);
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    if (!root) return setAside("it is not a well-formed property list");
    auto owner = own(root);
    if (plist_get_node_type(root) != PLIST_DICT) return leaveInPlace(kNotADictionary);
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root, &iter);
    for (;;) {
        // Keys are safe to take as texts: the check let no NUL through.
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(root, iter, &key, &item);
        if (!key) break;
        std::string name(key);
        std::free(key);
        take(name, scalar(item));
    }
    std::free(iter);
    if (finding.verdict == Verdict::notRewritable)
        return leaveInPlace("holds " + finding.detail + ", which would not be written back as it was");
    document_ = std::move(owner);
}

void UserDefaults::leaveInPlace(const std::string& why) {
    writable_ = false;
    report("settings file " + filePath().string() + " " + why + kForThisRunOnly);
}

void UserDefaults::leaveUnread(const std::string& what) {
    leaveInPlace("was not read: it holds " + what + ", which this program does not read");
}

void UserDefaults::setAside(const std::string& why) {
    // Never overwrite what is not ours to read: move it aside, start empty.
    const auto path = filePath();
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    auto aside = path;
    aside += ".not-a-property-list-" + std::to_string(stamp);
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    values_.clear();
    otherKeys_.clear();
    if (ec) {
        writable_ = false;
        report("settings file " + path.string() + " is not a property list (" + why + ") and could not be set aside (" +
               ec.message() + ")" + kForThisRunOnly);
        return;
    }
    report("settings file " + path.string() + " is not a property list (" + why + "); set aside as " + aside.string() +
           ", starting with defaults");
}

void UserDefaults::save(const std::string& what) {
    if (registry().isVolatile || !writable_) return;
    if (!document_) document_ = own(plist_new_dict());
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(document(document_), &xml, &length);
    std::unique_ptr<char, void (*)(char*)> text(xml, plist_to_xml_free);
    const auto path = filePath();
    if (!xml) {
        reportWriteFailure("could not write " + what + " to settings file " + path.string() +
                           "; the file is left as it was");
        return;
    }
    // What the next start would refuse is not written: the file stays as it
    // was, read as before, and changes last for this run only.
    if (auto refusal = refusedOnReading(std::string_view(xml, length))) {
        writable_ = false;
        reportWriteFailure(what + " was not written: settings file " + path.string() +
                           " would be written out " + *refusal + kForThisRunOnly);
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    const auto problem = replaceFile(path, [&](int fd) { return writeAll(fd, xml, length); });
    if (problem)
        reportWriteFailure("could not write " + what + " to settings file " + path.string() + " (" +
                           *problem + "); the file is left as it was");
}

std::vector<std::string> UserDefaults::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size() + otherKeys_.size());
    for (const auto& [key, _] : values_) keys.push_back(key);
    keys.insert(keys.end(), otherKeys_.begin(), otherKeys_.end());
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool UserDefaults::persists() const { return !registry().isVolatile && writable_; }

std::optional<DefaultsValue> UserDefaults::object(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool UserDefaults::hasValue(std::string_view key) const { return values_.find(key) != values_.end(); }

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto b = std::get_if<bool>(&it->second)) return *b;
    return std::nullopt;
}

std::optional<double> UserDefaults::numberValue(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto d = std::get_if<double>(&it->second)) return *d;
    if (auto i = std::get_if<std::int64_t>(&it->second)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto i = std::get_if<std::int64_t>(&it->second)) return *i;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

bool UserDefaults::put(std::string_view key, DefaultsValue value) {
    std::string name(key);
    const auto* text = std::get_if<std::string>(&value);
    const bool storable = name.find('\0') == std::string::npos && !(text && text->find('\0') != std::string::npos);
    auto& held = values_[name] = std::move(value);
    otherKeys_.erase(name);
    didChange(name);
    if (!persists()) return false;
    if (!storable) {
        reportWriteFailure("the setting \"" + name +
                           "\" holds a NUL byte, which a settings file cannot keep; it lasts for this run only");
        return false;
    }
    if (!document_) document_ = own(plist_new_dict());
    removeAll(document(document_), name);
    plist_dict_set_item(document(document_), name.c_str(), node(held));
    return true;
}

void UserDefaults::set(std::string_view key, DefaultsValue value) {
    const std::string name(key);
    if (put(key, std::move(value))) save("the setting \"" + name + "\"");
}

void UserDefaults::setValues(const std::map<std::string, DefaultsValue>& values) {
    // One write for them all: a write per value would rewrite the whole
    // file each time.
    std::vector<const std::string*> changed;
    for (const auto& [key, value] : values)
        if (put(key, value)) changed.push_back(&key);
    if (changed.empty()) return;
    if (changed.size() == 1) save("the setting \"" + *changed.front() + "\"");
    else
        save("the " + std::to_string(changed.size()) + " settings \"" + *changed.front() + "\" to \"" +
             *changed.back() + "\"");
}

void UserDefaults::removeObject(std::string_view key) {
    const auto value = values_.find(key);
    const auto other = otherKeys_.find(key);
    if (value == values_.end() && other == otherKeys_.end()) return;
    if (value != values_.end()) values_.erase(value);
    if (other != otherKeys_.end()) otherKeys_.erase(other);
    const std::string name(key);
    didChange(name);
    if (!persists() || !document_ || name.find('\0') != std::string::npos) return;
    removeAll(document(document_), name);
    save("the setting \"" + name + "\"");
}

}  // namespace platform
