/*
 * Tests a text against the absolute-URL grammar and builds an NSURL only when it passes, and
 * percent-encodes texts for URLs. URLWithString checks the scheme up to the first colon, then
 * finds where an authority ends. It then walks the rest once: an escape skips its two digits, one
 * "#" is allowed, brackets pass only inside the authority, and every other byte must pass
 * isPathChar.
 */
#include "platform/foundation/url.h"

namespace platform {
namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelimiter(char c) {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}
// What may stand anywhere after the scheme, "%" escapes apart.
bool isPathChar(char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/' || c == '?'; }

}  // namespace

std::optional<NSURL> NSURL::URLWithString(std::string_view text) {
    const std::size_t colon = text.find(':');
    // When colon is 0 the scheme is empty, so text[0] is read only when at least one character
    // precedes the colon.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }

    // The authority, after "//", runs to the next "/", "?" or "#"; only it
    // may hold the brackets of an IPv6 address.
    std::size_t authorityEnd = colon + 1;
    // substr clamps at the end, so a short rest such as "a:" or "a:/" just compares unequal.
    if (text.substr(colon + 1, 2) == "//") {
        authorityEnd = text.find_first_of("/?#", colon + 3);
        if (authorityEnd == std::string_view::npos) authorityEnd = text.size();
    }
    bool inFragment = false;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // An escape cut short is refused: in "a:%4" (size 4), i is 2 and i + 2 is 4, which is
            // not below the size.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
            i += 2;
            continue;
        }
        if (c == '#') {
            if (inFragment) return std::nullopt;
            inFragment = true;
            continue;
        }
        if ((c == '[' || c == ']') && i < authorityEnd) continue;
        if (!isPathChar(c)) return std::nullopt;
    }
    return NSURL(std::string(text), colon);
}

std::string percentEncodeUnreserved(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Every byte may become three characters.
    out.reserve(text.size() * 3);
    auto encode = [&](unsigned char b) {
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xf];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A control byte becomes a space written as %20 rather than its own escape.
        if (b < 0x20 || b == 0x7f) {
            out += "%20";
        } else if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080 to U+009F, the second set of control characters.
            out += "%20";
            // Skips the second byte of the two-byte control character just written as %20.
            ++i;
        } else if (isUnreserved(static_cast<char>(b))) {
            out += static_cast<char>(b);
        } else {
            encode(b);
        }
    }
    return out;
}

}  // namespace platform
