#pragma once
// Replaces a file whole: the new contents go to a temporary file made
// afresh beside it (never one that already exists, so a link planted under
// the temporary name is not followed), which is then renamed over the file.
// The new file is flushed to the disk before the rename and the folder
// after it, so that a crash or a power loss leaves the old file or the new
// one, never an empty or half-written one; and the rename replaces whatever
// stands at the name itself, a link included, rather than what a link
// points to. An interrupt (SIGINT, SIGTERM,
// SIGHUP) that comes while the temporary file exists is held until it is
// renamed or removed, so that it never stays behind; a kill that cannot be
// held (SIGKILL, a power cut) may leave it, under a name
// isTemporaryFileOf() knows.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Writes the contents to the open file; answers why it could not, or
// nothing when it did.
using FileWriter = std::function<std::optional<std::string>(int fd)>;

// What the new file is made with.
struct NewFileAttributes {
    // Its permission bits; the umask takes some away when `masked`.
    mode_t mode = 0666;
    bool masked = true;
    // Its owner and group, where the process may give them (root may, and
    // a user may give a group of theirs); none: the process's own.
    std::optional<uid_t> owner;
    std::optional<gid_t> group;
};

// The attributes of a file that stands in for `existing`: its permission
// bits exactly, its owner and its group.
NewFileAttributes sameAttributesAs(const struct stat& existing);

// Nothing when `path` now holds what `write` wrote; else why not, in the
// system's words ("Not a directory", "No space left on device", ...), with
// `path` as it was.
std::optional<std::string> replaceFile(const std::filesystem::path& path, const FileWriter& write,
                                       const NewFileAttributes& attributes = {});

// Whether `candidate` is named as replaceFile() names a temporary file for
// `path`: the file's name, ".partial-" and six letters or digits.
bool isTemporaryFileOf(const std::filesystem::path& path, const std::filesystem::path& candidate);

// Writes all of `bytes` to `fd`; why not when it could not.
std::optional<std::string> writeAll(int fd, const char* bytes, std::size_t size);

}  // namespace platform
