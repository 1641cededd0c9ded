#pragma once
// A text of the simulated desktop held by one pointer: an element's role and
// name are kept in every element, and most elements have no name and share
// their role with thousands of others. Copies share the text (the desktop
// is used from one thread); the empty text takes no storage.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace platform::sim {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : block_(text.empty() ? nullptr : new Block{1, std::move(text)}) {}
    SharedText(std::string_view text) : SharedText(std::string(text)) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}
    SharedText(const SharedText& other) : block_(other.block_) {
        if (block_) ++block_->holders;
    }
    SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedText& operator=(SharedText other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~SharedText() {
        if (block_ && --block_->holders == 0) delete block_;
    }

    const std::string& str() const { return block_ ? block_->text : none(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return !block_; }
    std::size_t size() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.block_ == b.block_ || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }

private:
    struct Block {
        std::size_t holders;
        std::string text;
    };
    static const std::string& none() {
        static const std::string text;
        return text;
    }

    Block* block_ = nullptr;
};

}  // namespace platform::sim
