#include "platform/foundation/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

std::string reason(int error) { return std::generic_category().message(error); }

// The process's umask, read without changing it for longer than a moment.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

std::optional<std::string> writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return reason(errno);
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return std::nullopt;
}

std::optional<std::string> replaceFile(const std::filesystem::path& path, const FileWriter& write, mode_t mode) {
    // mkstemp creates the file with O_EXCL: an existing name, a link
    // included, makes it pick another rather than open it.
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return reason(errno);
    auto discard = [&](std::string why) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::optional<std::string>(std::move(why));
    };
    if (::fchmod(fd, mode & ~currentUmask() & 07777) != 0) return discard(reason(errno));
    if (auto problem = write(fd)) return discard(std::move(*problem));
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return reason(error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return reason(error);
    }
    return std::nullopt;
}

}  // namespace platform
