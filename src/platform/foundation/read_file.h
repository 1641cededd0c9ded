#pragma once
// Reading what the program is given (settings files, desktop files,
// scripts) whole, without ever waiting on it or holding more than a limit:
// a pipe with no writer or a device such as /dev/zero in a file's place is
// refused at once, and an endless stream is cut off at the limit.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Why a file or stream was not read whole.
struct ReadFailure {
    enum class Kind {
        system,       // the system refused: open or read failed
        folder,       // it is a folder
        notRegular,   // a pipe, a device, a socket
        tooLarge,     // it holds more than the limit
    };
    Kind kind = Kind::system;
    // In the system's words ("Permission denied", ...), or "it is a folder",
    // "it is not a regular file", "it is larger than 16 MiB".
    std::string reason;
    bool tooLarge() const { return kind == Kind::tooLarge; }
};

// The limit in words: "16 MiB", "256 MiB", "1000 bytes".
std::string sizeInWords(std::size_t bytes);

// Reads the regular file at `path` into `data`: nothing when all of it is
// there, else why not. Opened without blocking; a folder, a pipe or a device
// is not read at all, and no more than `limit` bytes (and one to tell) are.
// `opened`, when given, receives what the file opened is (its device and
// inode tell it from a later file at the same name), once it is opened.
std::optional<ReadFailure> readRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& data,
                                           struct stat* opened = nullptr);

// Reads an open descriptor (standard input, say) to its end into `data`,
// no more than `limit` bytes (and one to tell): it may be a pipe or a
// terminal, so it may wait for its writer.
std::optional<ReadFailure> readToEnd(int fd, std::size_t limit, std::string& data);

}  // namespace platform
