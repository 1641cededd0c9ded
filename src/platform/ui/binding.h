#pragma once
// Two-way access to a value a view shows but does not own: reading asks the
// owner each time, writing hands the value back to it.

#include <functional>
#include <utility>

namespace platform::ui {

template <class T>
class Binding {
public:
    Binding(std::function<T()> get, std::function<void(const T&)> set) : get_(std::move(get)), set_(std::move(set)) {}

    // Always `value`; writing does nothing.
    static Binding constant(T value) {
        return Binding([value] { return value; }, [](const T&) {});
    }

    T get() const { return get_ ? get_() : T{}; }
    void set(const T& v) const {
        if (set_) set_(v);
    }

private:
    std::function<T()> get_;
    std::function<void(const T&)> set_;
};

}  // namespace platform::ui
