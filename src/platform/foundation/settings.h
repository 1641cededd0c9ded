#pragma once
// User-defaults-backed properties: each reader declares its own key and
// default and reads the store at the moment of use. Reading never writes;
// only a control that edits a setting sets it.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/user_defaults.h"

namespace platform {

class BoolSetting {
public:
    BoolSetting(std::string key, bool defaultValue) : key_(std::move(key)), default_(defaultValue) {}
    bool get() const { return UserDefaults::standard().boolValue(key_).value_or(default_); }
    void set(bool value) const { UserDefaults::standard().set(key_, value); }
    operator bool() const { return get(); }
    const std::string& key() const { return key_; }
    bool defaultValue() const { return default_; }

private:
    std::string key_;
    bool default_;
};

class NumberSetting {
public:
    NumberSetting(std::string key, double defaultValue) : key_(std::move(key)), default_(defaultValue) {}
    double get() const { return UserDefaults::standard().numberValue(key_).value_or(default_); }
    void set(double value) const { UserDefaults::standard().set(key_, value); }
    const std::string& key() const { return key_; }
    double defaultValue() const { return default_; }

private:
    std::string key_;
    double default_;
};

// A number that lies between 0 and 1. A stored value that is not a finite
// number reads as the default; a finite one outside the range is clamped.
// The stored value itself is left alone.
class UnitIntervalSetting {
public:
    UnitIntervalSetting(std::string key, double defaultValue) : key_(std::move(key)), default_(defaultValue) {}
    double get() const {
        auto v = UserDefaults::standard().numberValue(key_);
        if (!v || !std::isfinite(*v)) return default_;
        return *v < 0 ? 0.0 : (*v > 1 ? 1.0 : *v);
    }
    void set(double value) const { UserDefaults::standard().set(key_, value); }
    const std::string& key() const { return key_; }
    double defaultValue() const { return default_; }

private:
    std::string key_;
    double default_;
};

// An enumeration stored as its raw-value text. `E` provides
// `static std::optional<E> fromRawValue(std::string_view)` through
// `RawValue<E>`, and `rawValue(E)`. A text that names no case reads as the
// default and stays stored until overwritten.
template <class E>
struct RawValue;  // specialised next to each stored enumeration

template <class E>
class EnumSetting {
public:
    EnumSetting(std::string key, E defaultValue) : key_(std::move(key)), default_(defaultValue) {}
    E get() const {
        auto text = UserDefaults::standard().stringValue(key_);
        if (!text) return default_;
        return RawValue<E>::from(*text).value_or(default_);
    }
    void set(E value) const { UserDefaults::standard().set(key_, std::string(RawValue<E>::text(value))); }
    const std::string& key() const { return key_; }
    E defaultValue() const { return default_; }

private:
    std::string key_;
    E default_;
};

}  // namespace platform
