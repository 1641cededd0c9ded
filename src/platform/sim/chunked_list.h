#pragma once
// A list that grows by fixed chunks instead of moving everything to a
// larger block: what it holds never moves, and its memory grows with what
// is added rather than in doublings or in one reservation made up front.
// A desktop file's elements are added while the parsed document is freed
// part by part, so the two together take the larger of them, not the sum.

#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform::sim {

template <typename T, std::size_t ChunkBits = 8>
class ChunkedList {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << ChunkBits;

    ChunkedList() = default;
    ChunkedList(const ChunkedList& other) {
        for (const T& v : other) push_back(v);
    }
    ChunkedList(ChunkedList&& other) noexcept
        : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
    ChunkedList& operator=(const ChunkedList& other) {
        if (this != &other) {
            ChunkedList copy(other);
            swap(copy);
        }
        return *this;
    }
    ChunkedList& operator=(ChunkedList&& other) noexcept {
        if (this != &other) {
            clear();
            chunks_ = std::move(other.chunks_);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~ChunkedList() { clear(); }

    void swap(ChunkedList& other) noexcept {
        chunks_.swap(other.chunks_);
        std::swap(size_, other.size_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i) { return slot(i); }
    const T& operator[](std::size_t i) const { return const_cast<ChunkedList*>(this)->slot(i); }
    T& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("ChunkedList::at");
        return slot(i);
    }
    const T& at(std::size_t i) const { return const_cast<ChunkedList*>(this)->at(i); }
    T& front() { return slot(0); }
    const T& front() const { return (*this)[0]; }
    T& back() { return slot(size_ - 1); }
    const T& back() const { return (*this)[size_ - 1]; }

    void push_back(const T& v) { emplace_back(v); }
    void push_back(T&& v) { emplace_back(std::move(v)); }
    template <typename... Args>
    T& emplace_back(Args&&... args) {
        // A chunk's bytes are left as they come: an element is made in its
        // slot only when added.
        if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::unique_ptr<Chunk>(new Chunk));
        T* at = ::new (chunks_[size_ >> ChunkBits]->raw(size_ & (kChunk - 1))) T(std::forward<Args>(args)...);
        ++size_;
        return *at;
    }

    void clear() {
        for (std::size_t i = size_; i > 0; --i) slot(i - 1).~T();
        size_ = 0;
        chunks_.clear();
    }

    template <typename List, typename Value>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator() = default;
        Iterator(List* list, std::size_t i) : list_(list), i_(i) {}
        reference operator*() const { return (*list_)[i_]; }
        pointer operator->() const { return &(*list_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++i_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.i_ == b.i_; }

    private:
        List* list_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = Iterator<ChunkedList, T>;
    using const_iterator = Iterator<const ChunkedList, const T>;

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    struct Chunk {
        alignas(T) unsigned char bytes[sizeof(T) * kChunk];
        void* raw(std::size_t i) { return bytes + i * sizeof(T); }
        T* get(std::size_t i) { return std::launder(reinterpret_cast<T*>(raw(i))); }
    };

    T& slot(std::size_t i) { return *chunks_[i >> ChunkBits]->get(i & (kChunk - 1)); }

    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::size_t size_ = 0;
};

}  // namespace platform::sim
