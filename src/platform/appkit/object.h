#pragma once
// Objects that answer actions by selector, and weak references to them.
//
// Menu items, controls and the application send an action (a selector text
// such as "quit" or "showSettingsWindow:") to a target. A target is an
// NSObject that has registered a method for that selector. Targets and
// delegates are not owned by whoever sends to them: they are held through
// Weak<T>, which reads as null once the object has gone, so a menu that
// outlives its controller sends nothing instead of calling into freed memory.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Something that may be referred to weakly. Copies are new objects, with
// references of their own.
class WeaklyReferenced {
public:
    WeaklyReferenced() : alive_(std::make_shared<bool>(true)) {}
    WeaklyReferenced(const WeaklyReferenced&) : WeaklyReferenced() {}
    WeaklyReferenced& operator=(const WeaklyReferenced&) { return *this; }
    ~WeaklyReferenced() { *alive_ = false; }

private:
    template <class T>
    friend class Weak;
    std::shared_ptr<bool> alive_;
};

// A pointer that does not keep its object and reads as null once the
// object is destroyed. T must derive from WeaklyReferenced exactly once.
template <class T>
class Weak {
public:
    Weak() = default;
    Weak(T* object) : object_(object) {  // NOLINT: converts like a pointer
        if (object) alive_ = static_cast<const WeaklyReferenced*>(object)->alive_;
    }
    T* get() const { return alive_ && *alive_ ? object_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* object_ = nullptr;
    std::shared_ptr<const bool> alive_;
};

class NSObject : public WeaklyReferenced {
public:
    using Method = std::function<void(NSObject* sender)>;

    NSObject() = default;
    // Methods usually capture `this`: a copy would call into the original.
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject() = default;

    // Whether the object has a method for the action `selector`.
    virtual bool respondsToSelector(std::string_view selector) const {
        for (const auto& [name, method] : methods_)
            if (name == selector) return true;
        return false;
    }
    // Calls the method for `selector` with `sender`; false, doing nothing,
    // when the object has none.
    virtual bool performSelector(std::string_view selector, NSObject* sender) {
        for (const auto& [name, method] : methods_) {
            if (name != selector) continue;
            // A copy: the method may replace the object's methods.
            Method call = method;
            call(sender);
            return true;
        }
        return false;
    }

protected:
    // Registers (or replaces) the method for an action.
    void addMethod(std::string selector, Method method) {
        for (auto& entry : methods_) {
            if (entry.first == selector) {
                entry.second = std::move(method);
                return;
            }
        }
        methods_.emplace_back(std::move(selector), std::move(method));
    }

private:
    std::vector<std::pair<std::string, Method>> methods_;
};

}  // namespace platform
