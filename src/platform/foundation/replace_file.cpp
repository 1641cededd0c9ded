#include "platform/foundation/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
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

constexpr std::string_view kTemporaryMarker = ".partial-";

// Holds the interrupts back for as long as it lives.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
        held_ = ::pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
    }
    ~InterruptsHeld() {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous_{};
    bool held_ = false;
};

}  // namespace

NewFileAttributes sameAttributesAs(const struct stat& existing) {
    return NewFileAttributes{existing.st_mode & 07777, false, existing.st_uid, existing.st_gid};
}

bool isTemporaryFileOf(const std::filesystem::path& path, const std::filesystem::path& candidate) {
    const std::string name = candidate.filename().string();
    const std::string stem = path.filename().string() + std::string(kTemporaryMarker);
    if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) return false;
    for (std::size_t i = stem.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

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

std::optional<std::string> replaceFile(const std::filesystem::path& path, const FileWriter& write,
                                       const NewFileAttributes& attributes) {
    // mkstemp creates the file with O_EXCL: an existing name, a link
    // included, makes it pick another rather than open it.
    std::string temp = path.string() + std::string(kTemporaryMarker) + "XXXXXX";
    // From here until the rename or the unlink, an interrupt waits: dying
    // now would leave the temporary file for good.
    const InterruptsHeld interrupts;
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return reason(errno);
    auto discard = [&](std::string why) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::optional<std::string>(std::move(why));
    };
    if (attributes.owner || attributes.group) {
        // Not allowed to give the file away is no failure: the file then is
        // the process's own, as any file it makes.
        const uid_t owner = attributes.owner.value_or(static_cast<uid_t>(-1));
        const gid_t group = attributes.group.value_or(static_cast<gid_t>(-1));
        if (::fchown(fd, owner, group) != 0 && attributes.group) ::fchown(fd, static_cast<uid_t>(-1), group);
    }
    // After the owner: a change of owner clears the set-id bits.
    const mode_t mode = attributes.masked ? attributes.mode & ~currentUmask() : attributes.mode;
    if (::fchmod(fd, mode & 07777) != 0) return discard(reason(errno));
    if (auto problem = write(fd)) return discard(std::move(*problem));
    // On the disk before it takes the old file's place: a rename that
    // reaches the disk before the data would leave an empty file there.
    if (::fsync(fd) != 0) return discard(reason(errno));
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
    // The rename itself reaches the disk with the folder. The file is
    // replaced by now, so a folder that cannot be flushed is not a failure
    // to write it (some file systems do not flush folders at all).
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace platform
