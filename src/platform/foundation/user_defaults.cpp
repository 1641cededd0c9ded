#include "platform/foundation/user_defaults.h"

#include <plist/plist.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>

namespace platform {
namespace {

struct Registry {
    std::optional<std::filesystem::path> directory;
    bool isVolatile = false;
    std::function<void(const std::string&)> sink;
    std::map<std::string, std::unique_ptr<UserDefaults>, std::less<>> stores;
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
        std::cerr << "pagrove: " << message << "\n";
    }
}

struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

}  // namespace

UserDefaults& UserDefaults::standard() { return forDomain(kPagroveDefaultsDomain); }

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
}

void UserDefaults::useVolatileStorage() {
    auto& r = registry();
    r.isVolatile = true;
    for (auto& [_, store] : r.stores) store->values_.clear();
}

void UserDefaults::setMessageSink(std::function<void(const std::string&)> sink) {
    registry().sink = std::move(sink);
}

UserDefaults::UserDefaults(std::string domain) : domain_(std::move(domain)) { load(); }

std::filesystem::path UserDefaults::filePath() const {
    return storageDirectory() / (domain_ + ".plist");
}

void UserDefaults::load() {
    values_.clear();
    if (registry().isVolatile) return;
    const auto path = filePath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;

    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string data = buffer.str();

    plist_t root = nullptr;
    if (!data.empty()) plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    PlistPtr owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        // Never overwrite what we cannot read: move it aside and start empty.
        auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
        auto aside = path;
        aside += ".unreadable-" + std::to_string(stamp);
        std::filesystem::rename(path, aside, ec);
        report("settings file " + path.string() +
               (root ? ": the top level is not a dictionary" : ": not a property list") +
               "; set aside as " + aside.string() + ", starting with defaults");
        return;
    }

    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t node = nullptr;
        plist_dict_next_item(root, iter, &key, &node);
        if (!key) break;
        std::string name(key);
        std::free(key);
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                uint8_t b = 0;
                plist_get_bool_val(node, &b);
                values_[name] = bool(b);
                break;
            }
            case PLIST_UINT: {
                uint64_t u = 0;
                plist_get_uint_val(node, &u);
                values_[name] = static_cast<std::int64_t>(u);
                break;
            }
            case PLIST_REAL: {
                double d = 0;
                plist_get_real_val(node, &d);
                values_[name] = d;
                break;
            }
            case PLIST_STRING: {
                char* s = nullptr;
                plist_get_string_val(node, &s);
                values_[name] = std::string(s ? s : "");
                std::free(s);
                break;
            }
            default:
                // Kinds the system never stores are left out of memory; they
                // read as absent like any value of the wrong type.
                break;
        }
    }
    std::free(iter);
}

void UserDefaults::save() const {
    if (registry().isVolatile) return;
    PlistPtr root(plist_new_dict());
    for (const auto& [key, value] : values_) {
        plist_t node = std::visit(
            [](const auto& v) -> plist_t {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) return plist_new_bool(v);
                else if constexpr (std::is_same_v<T, std::int64_t>) return plist_new_uint(static_cast<uint64_t>(v));
                else if constexpr (std::is_same_v<T, double>) return plist_new_real(v);
                else return plist_new_string(v.c_str());
            },
            value);
        plist_dict_set_item(root.get(), key.c_str(), node);
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    const auto path = filePath();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    auto temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(xml, length);
        if (!out) report("could not write settings file " + temp.string());
    }
    plist_to_xml_free(xml);
    std::filesystem::rename(temp, path, ec);
    if (ec) report("could not replace settings file " + path.string() + ": " + ec.message());
}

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

void UserDefaults::set(std::string_view key, DefaultsValue value) {
    values_[std::string(key)] = std::move(value);
    save();
}

void UserDefaults::removeObject(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    save();
}

}  // namespace platform
