#pragma once
// The general pasteboard of the simulated desktop: one process-wide board
// whose current item holds a string per pasteboard type. Writers clear it and
// then set strings; every clearing starts a new item and bumps the change
// count, so a reader can tell a fresh write of the same text from no write.
// Readers (tests, sessions) look at what it holds through the same object.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using PasteboardType = std::string;

// The plain-text type, under its uniform type identifier.
inline const PasteboardType NSPasteboardTypeString = "public.utf8-plain-text";

class Pasteboard {
public:
    // The one general pasteboard, shared by everything in the process.
    static Pasteboard& generalPasteboard();

    // Drops the current item and every type on it; answers the new change count.
    std::int64_t clearContents();
    // Puts `string` on the current item under `forType`, replacing what that
    // type held. Answers whether it was written (always, on this desktop).
    bool setString(const std::string& string, const PasteboardType& forType);

    // What the current item holds under `type`, absent when it holds nothing.
    std::optional<std::string> stringForType(const PasteboardType& type) const;
    // The types on the current item, in name order.
    std::vector<PasteboardType> types() const;
    // Starts at 0 and grows by one with every clearing.
    std::int64_t changeCount() const;

    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

private:
    Pasteboard() = default;

    // A pasteboard is shared across the process, so it guards itself.
    mutable std::mutex mutex_;
    std::map<PasteboardType, std::string> item_;
    std::int64_t changeCount_ = 0;
};

}  // namespace platform
