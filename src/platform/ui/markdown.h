#pragma once
// Inline markdown as localisable texts use it: **strong** or __strong__,
// *emphasis* or _emphasis_, and a backslash before punctuation to show it as
// it is. A delimiter without a partner stays as written; an underscore
// inside a word is a plain underscore. Everything else, line breaks
// included, is text.

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

struct TextRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The runs of `text`, neighbours of the same style merged; no empty runs.
std::vector<TextRun> parseInlineMarkdown(std::string_view text);
// The runs' texts put together.
std::string plainText(const std::vector<TextRun>& runs);

}  // namespace platform::ui
