#pragma once
// An insertion-ordered set: members stay in first-insertion order and an
// append of a member equal to one already held changes nothing. Lookups go
// through std::hash<T> and operator==, so appending is O(1) on average.
// A member that is not equal to itself (a NaN coordinate) never matches,
// so it may be held more than once. Such a member is taken to equal nothing
// at all (as a NaN does); it is appended without a lookup and never indexed,
// so a run of them costs no more than distinct members.

#include <cassert>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

template <class T>
class UniqueList {
public:
    UniqueList() = default;
    explicit UniqueList(const std::vector<T>& members) {
        for (const T& m : members) append(m);
    }
    UniqueList(std::initializer_list<T> members) {
        for (const T& m : members) append(m);
    }

    // Appends `value` unless an equal member is held. Answers whether it was
    // inserted, and the position of the member equal to it.
    std::pair<bool, std::size_t> append(const T& value) {
        if (!(value == value)) {
            // Copies of such a member hash alike: indexed, they would share
            // one bucket and every append would compare against them all.
            members_.push_back(value);
            return {true, members_.size() - 1};
        }
        const std::size_t h = std::hash<T>{}(value);
        auto range = index_.equal_range(h);
        for (auto it = range.first; it != range.second; ++it) {
            if (members_[it->second] == value) return {false, it->second};
        }
        members_.push_back(value);
        index_.emplace(h, members_.size() - 1);
        return {true, members_.size() - 1};
    }

    void append(const UniqueList& other) {
        for (const T& m : other.members_) append(m);
    }

    bool isEmpty() const { return members_.empty(); }
    std::size_t count() const { return members_.size(); }

    const T& operator[](std::size_t i) const {
        assert(i < members_.size() && "UniqueList index out of range");
        return members_[i];
    }
    std::optional<T> first() const {
        if (members_.empty()) return std::nullopt;
        return members_.front();
    }
    std::optional<T> last() const {
        if (members_.empty()) return std::nullopt;
        return members_.back();
    }

    // Position of the first member that passes `test`, scanning from the front.
    template <class Pred>
    std::optional<std::size_t> firstIndex(Pred&& test) const {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (test(members_[i])) return i;
        }
        return std::nullopt;
    }

    // The same for a test that only members hashing to `hash` can pass (one
    // that asks for equality in what std::hash<T> covers): looked up rather
    // than scanned, so it costs the same wherever the member stands.
    template <class Pred>
    std::optional<std::size_t> firstIndexHashingTo(std::size_t hash, Pred&& test) const {
        std::optional<std::size_t> first;
        auto range = index_.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if ((!first || it->second < *first) && test(members_[it->second])) first = it->second;
        return first;
    }

    // Where the member equal to `value` stands, if one is held.
    std::optional<std::size_t> indexOf(const T& value) const {
        return firstIndexHashingTo(std::hash<T>{}(value), [&](const T& m) { return m == value; });
    }

    void removeAll() {
        members_.clear();
        index_.clear();
    }

    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }
    const std::vector<T>& members() const { return members_; }

private:
    std::vector<T> members_;
    std::unordered_multimap<std::size_t, std::size_t> index_;
};

}  // namespace platform
