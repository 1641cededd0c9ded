#pragma once
// Desktop files: JSON descriptions of a simulated desktop (screens,
// running applications, their windows and accessibility trees). The format
// is documented in docs/desktop-files.md.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/printable_text.h"
#include "platform/sim/desktop.h"

namespace platform::sim {

class JsonDocument;   // platform/sim/json_document.h

// A desktop file that cannot be used. The message names the file, the place
// in it (a JSON pointer such as /apps/0/windows/1/frame) and the problem.
// What it quotes of the file or its name is escaped, so the message prints
// as one line and whole (a NUL in a key does not end it).
class DesktopFileError : public std::runtime_error {
public:
    explicit DesktopFileError(const std::string& message) : std::runtime_error(printableText(message)) {}
};

// The deepest nesting of arrays and objects a desktop file may have. Trees
// are walked recursively, here and by whoever reads them, so deeper files are
// refused where they are read.
inline constexpr std::size_t kDesktopFileMaxNesting = 1000;
// The most a desktop file may hold, in bytes: far beyond any desktop worth
// describing (100,000 elements take some 4 MB), and short of what reading
// an endless stream would take.
inline constexpr std::size_t kDesktopFileMaxBytes = std::size_t{256} << 20;
// The latest time a desktop file may name, in seconds: the clock counts
// nanoseconds in 64 bits, and later times would wrap into the past.
inline constexpr double kDesktopFileMaxSeconds = 9223372036.0;

// Replaces `desktop` with the one the file describes. On error `desktop` is
// left as it was.
void loadDesktopFile(Desktop& desktop, const std::filesystem::path& path);
// The same from JSON text; `source` names it in messages.
void loadDesktopJson(Desktop& desktop, const std::string& json, const std::string& source);
// The first step of that: the text parsed into the document the loader
// reads, or DesktopFileError for text that is no JSON or nests too deep.
JsonDocument parseDesktopJson(const std::string& json, const std::string& source);

// Writes the settings the desktop gives (its file's "defaults") into the
// standard store, over what it holds.
void applyDesktopDefaults(const Desktop& desktop);

// The desktop that runs when no file is given.
const std::string& builtInSampleDesktop();

}  // namespace platform::sim
