#include "cli/quoted_text.h"

std::string inQuotes(std::string_view text) {
    std::size_t end = text.size();
    if (end > kQuotedBytes) {
        // Back to the start of the character the limit falls in, so that no
        // character is cut in two (which would show as a stray byte).
        end = kQuotedBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    }
    std::string out;
    out.reserve(end + 5);
    out += '"';
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\0') out += "\\0";
        else out += text[i];
    }
    return out + (end < text.size() ? "...\"" : "\"");
}
