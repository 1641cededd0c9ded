#pragma once
// Outside text (names from a desktop file, file names from the command
// line, a script's words) made safe to print: a terminal shows it as
// written instead of obeying what it holds.

#include <string>
#include <string_view>

namespace platform {

// A text as one printable line: control characters (C0, DEL, C1), line and
// paragraph separators and bytes that are not UTF-8 escaped as \n, \r, \t,
// \xHH or \uHHHH; everything else, backslashes included, as it is. Text it
// answers comes back unchanged, so escaping twice does no harm.
std::string printableText(std::string_view text);

}  // namespace platform
