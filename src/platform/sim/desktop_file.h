#pragma once
// Desktop files: JSON descriptions of a simulated desktop (screens,
// running applications, their windows and accessibility trees). The format
// is documented in docs/desktop-files.md.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/sim/desktop.h"

namespace platform::sim {

// A desktop file that cannot be used. The message names the file, the place
// in it (a JSON pointer such as /apps/0/windows/1/frame) and the problem.
class DesktopFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces `desktop` with the one the file describes. On error `desktop` is
// left as it was.
void loadDesktopFile(Desktop& desktop, const std::filesystem::path& path);
// The same from JSON text; `source` names it in messages.
void loadDesktopJson(Desktop& desktop, const std::string& json, const std::string& source);

// The desktop that runs when no file is given.
const std::string& builtInSampleDesktop();

}  // namespace platform::sim
