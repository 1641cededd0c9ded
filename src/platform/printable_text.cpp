#include "platform/printable_text.h"

#include <unicode/uchar.h>

#include <cstdint>

namespace platform {

namespace {

// The second set of control characters, the separators that end a line for
// some readers, and the invisible format characters (a right-to-left
// override, a byte-order mark, joiners, a soft hyphen): shown as their
// code, so a text cannot end a line or display as another text.
bool shownAsCode(std::uint32_t code) {
    const auto type = u_charType(static_cast<UChar32>(code));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR ||
           type == U_PARAGRAPH_SEPARATOR;
}

// The length of the UTF-8 sequence at `at` and its code point, or 0 where
// the bytes are not the shortest form of a character (or a surrogate).
std::size_t decode(std::string_view text, std::size_t at, std::uint32_t& code) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    code = length == 4 ? c & 0x07 : length == 3 ? c & 0x0f : c & 0x1f;
    bool valid = length != 0 && c < 0xf5 && at + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        valid = (next & 0xc0) == 0x80;
        code = code << 6 | (next & 0x3f);
    }
    if (valid) valid = !(length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) &&
                       !(length == 4 && (code < 0x10000 || code > 0x10ffff));
    return valid ? length : 0;
}

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, std::uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

}  // namespace

std::string printableText(std::string_view text) {
    std::size_t plain = 0;
    while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7f) ++plain;
    if (plain == text.size()) return std::string(text);
    std::string out(text.substr(0, plain));
    auto hexByte = [&](unsigned char c) {
        out += "\\x";
        appendHex(out, c, 2);
    };
    for (std::size_t i = plain; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c < 0x20 || c == 0x7f) hexByte(c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = decode(text, i, code);
        if (length == 0) {
            hexByte(c);
            ++i;
            continue;
        }
        if (shownAsCode(code)) {
            out += code > 0xffff ? "\\U" : "\\u";
            appendHex(out, code, code > 0xffff ? 8 : 4);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string printableJson(std::string json) {
    std::size_t at = 0;
    while (at < json.size() && static_cast<unsigned char>(json[at]) < 0x80) ++at;
    if (at == json.size()) return json;
    std::string out(json, 0, at);
    while (at < json.size()) {
        std::uint32_t code = 0;
        const std::size_t length = static_cast<unsigned char>(json[at]) < 0x80 ? 0 : decode(json, at, code);
        if (length == 0) {
            out += json[at++];
            continue;
        }
        if (shownAsCode(code)) {
            // Past U+FFFF JSON writes a character as its surrogate pair.
            auto escape = [&out](std::uint32_t unit) {
                out += "\\u";
                appendHex(out, unit, 4);
            };
            if (code > 0xffff) {
                escape(0xd800 + ((code - 0x10000) >> 10));
                escape(0xdc00 + ((code - 0x10000) & 0x3ff));
            } else {
                escape(code);
            }
        } else {
            out.append(json, at, length);
        }
        at += length;
    }
    return out;
}

}  // namespace platform
