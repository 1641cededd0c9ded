#pragma once
// URLs, and percent-encoding for the texts put into them.
//
// A text is a URL when it is an absolute URL: a scheme (a letter, then
// letters, digits, "+", "-" or "."), a colon, and a rest made only of the
// characters a URL may hold: letters, digits, "-._~", "!$&'()*+,;=",
// ":@/?", one "#" at most (the fragment), "[" and "]" only within the
// authority, and "%" only as the start of two hexadecimal digits. No
// spaces, no control characters, nothing outside ASCII. Everything else,
// relative references included, is no URL.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class NSURL {
public:
    static std::optional<NSURL> URLWithString(std::string_view text);

    // The text as given.
    const std::string& absoluteString() const { return text_; }
    // The scheme as given (not folded to lower case).
    std::string_view scheme() const { return std::string_view(text_).substr(0, schemeLength_); }

    friend bool operator==(const NSURL& a, const NSURL& b) { return a.text_ == b.text_; }

private:
    NSURL(std::string text, std::size_t schemeLength) : text_(std::move(text)), schemeLength_(schemeLength) {}
    std::string text_;
    std::size_t schemeLength_;
};

// A text made safe for any part of a URL: control characters (U+0000 to
// U+001F, U+007F to U+009F) become spaces, then every UTF-8 byte except
// A-Z a-z 0-9 "-" "." "_" "~" is written as "%" and two upper-case
// hexadecimal digits (a space as %20, "&" as %26). Bytes that are not
// valid UTF-8 are encoded as they are.
std::string percentEncodeUnreserved(std::string_view text);

}  // namespace platform
