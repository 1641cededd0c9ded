#pragma once
// Outside text (a script's word, a control's label, a name from the
// desktop) quoted in a message or a trace note: the one rule every message
// of the program follows.

#include <cstddef>
#include <string>
#include <string_view>

// The longest piece of text a message quotes whole, in bytes.
inline constexpr std::size_t kQuotedBytes = 80;

// `text` in "double quotes". A NUL shows as \0 (a message is a C string to
// whoever prints it); a text longer than kQuotedBytes is cut short, between
// two characters, and ends in "...". Everything else stays as it is: the
// message is made printable where it is printed.
std::string inQuotes(std::string_view text);
