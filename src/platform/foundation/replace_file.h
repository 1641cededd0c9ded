#pragma once
// Replaces a file whole: the new contents go to a temporary file made
// afresh beside it (never one that already exists, so a link planted under
// the temporary name is not followed), which is then renamed over the file.
// A crash leaves the old file or the new one, never half of one, and the
// rename replaces whatever stands at the name itself, a link included,
// rather than what a link points to. An interrupt (SIGINT, SIGTERM,
// SIGHUP) that comes while the temporary file exists is held until it is
// renamed or removed, so that it never stays behind; a kill that cannot be
// held (SIGKILL, a power cut) may leave it, under a name
// isTemporaryFileOf() knows.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Writes the contents to the open file; answers why it could not, or
// nothing when it did.
using FileWriter = std::function<std::optional<std::string>(int fd)>;

// Nothing when `path` now holds what `write` wrote; else why not, in the
// system's words ("Not a directory", "No space left on device", ...), with
// `path` as it was. `mode` is the new file's permissions before the umask.
std::optional<std::string> replaceFile(const std::filesystem::path& path, const FileWriter& write,
                                       mode_t mode = 0666);

// Whether `candidate` is named as replaceFile() names a temporary file for
// `path`: the file's name, ".partial-" and six letters or digits.
bool isTemporaryFileOf(const std::filesystem::path& path, const std::filesystem::path& candidate);

// Writes all of `bytes` to `fd`; why not when it could not.
std::optional<std::string> writeAll(int fd, const char* bytes, std::size_t size);

}  // namespace platform
