/*
 * Reads a file or an open descriptor whole into a string under a byte limit, and answers a
 * ReadFailure when it cannot. readRegularFile opens the file without blocking and checks it with
 * fstat: a folder, a non-regular file or one whose stated size passes the limit is refused before
 * any byte is read. Otherwise it hands the descriptor to readToEnd, which reads 64 KiB at a time
 * until end of file, retrying interrupted reads. The Closer guard closes the descriptor on every
 * return.
 */
#include "platform/foundation/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform {

// Only whole mebibytes are named as such: 16777216 gives "16 MiB", while 1048577 gives "1048577
// bytes" and 1000 gives "1000 bytes".
std::string sizeInWords(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::optional<ReadFailure> readToEnd(int fd, std::size_t limit, std::string& data) {
    data.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ReadFailure{ReadFailure::Kind::system, std::generic_category().message(errno)};
        if (got == 0) return std::nullopt;
        // Past the limit only by what one read brought: the rest stays unread.
        if (static_cast<std::size_t>(got) > limit - data.size()) {
            // A refused read hands back no partial data, and shrink_to_fit gives up the memory
            // already filled.
            data.clear();
            data.shrink_to_fit();
            return ReadFailure{ReadFailure::Kind::tooLarge, "it is larger than " + sizeInWords(limit)};
        }
        // Bytes are appended only when they fit, so data.size() stays at most limit and limit -
        // data.size() never wraps.
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<ReadFailure> readRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& data,
                                           struct stat* opened) {
    // O_NONBLOCK keeps the open of a pipe with no writer from waiting, so the fstat checks below
    // can refuse it at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ReadFailure{ReadFailure::Kind::system, std::generic_category().message(errno)};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return ReadFailure{ReadFailure::Kind::system, std::generic_category().message(errno)};
    // Filled before the type checks, so the caller learns what was opened even when it is a folder
    // or a device.
    if (opened) *opened = info;
    if (S_ISDIR(info.st_mode)) return ReadFailure{ReadFailure::Kind::folder, "it is a folder"};
    if (!S_ISREG(info.st_mode)) return ReadFailure{ReadFailure::Kind::notRegular, "it is not a regular file"};
    // Told before reading a byte, when the file says its size.
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        return ReadFailure{ReadFailure::Kind::tooLarge, "it is larger than " + sizeInWords(limit)};
    // A file that grows after fstat, or that reports a smaller size than it holds, is still cut
    // off at the limit by readToEnd.
    return readToEnd(fd, limit, data);
}

}  // namespace platform
