#pragma once
// Outside text (names from a desktop file, file names from the command
// line, a script's words) made safe to print: a terminal shows it as
// written instead of obeying what it holds.

#include <string>
#include <string_view>

namespace platform {

// A text as one printable line: control characters (C0, DEL, C1), line and
// paragraph separators, invisible format characters (U+202E, U+FEFF, U+200B,
// U+00AD, ...) and bytes that are not UTF-8 escaped as \n, \r, \t, \xHH,
// \uHHHH or, past U+FFFF, \UHHHHHHHH; everything else, backslashes
// included, as it is. Text it answers comes back unchanged, so escaping
// twice does no harm.
std::string printableText(std::string_view text);

// A JSON text (UTF-8, as a JSON writer makes it) with the characters that
// printableText shows as their code written as JSON escapes (\u202e, a
// surrogate pair past U+FFFF) instead of raw: a reader gets the same
// values, a terminal shows no override. Characters outside strings are
// ASCII, so only strings change.
std::string printableJson(std::string json);

}  // namespace platform
