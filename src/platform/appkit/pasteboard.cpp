/*
 * Implements the process-wide pasteboard as one board built on first use. Every operation takes
 * the same mutex, so a clearing, a write or a read from any thread is never interleaved with
 * another.
 */
#include "platform/appkit/pasteboard.h"

namespace platform {

Pasteboard& Pasteboard::generalPasteboard() {
    // Built once on first use, also when first used from several threads.
    static Pasteboard* const board = new Pasteboard;  // never destroyed, see WindowServer::shared()
    return *board;
}

std::int64_t Pasteboard::clearContents() {
    std::lock_guard lock(mutex_);
    item_.clear();
    // Pre-increment, so the first clearing answers 1, the same value changeCount() reads just
    // after it.
    return ++changeCount_;
}

bool Pasteboard::setString(const std::string& string, const PasteboardType& forType) {
    std::lock_guard lock(mutex_);
    item_[forType] = string;
    return true;
}

std::optional<std::string> Pasteboard::stringForType(const PasteboardType& type) const {
    std::lock_guard lock(mutex_);
    auto found = item_.find(type);
    if (found == item_.end()) return std::nullopt;
    return found->second;
}

std::vector<PasteboardType> Pasteboard::types() const {
    std::lock_guard lock(mutex_);
    std::vector<PasteboardType> result;
    result.reserve(item_.size());
    // item_ is a std::map, so the types come out sorted by name.
    for (const auto& entry : item_) result.push_back(entry.first);
    return result;
}

std::int64_t Pasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

}  // namespace platform
