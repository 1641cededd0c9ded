#include "platform/ui/markdown.h"

#include <array>
#include <cstddef>

namespace platform::ui {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
// Bytes of letters and digits, any byte of a multi-byte character included,
// so that an underscore between two words of any script joins them.
bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::vector<TextRun> parse() {
        segment(0, text_.size(), false, false);
        return std::move(runs_);
    }

private:
    std::size_t runLength(std::size_t at, std::size_t end) const {
        std::size_t n = 0;
        while (at + n < end && text_[at + n] == text_[at]) ++n;
        return n;
    }

    // A run of delimiters may open when text follows it (and, for an
    // underscore, no word precedes it); it may close when text precedes it
    // (and, for an underscore, no word follows it).
    bool canOpen(std::size_t at, std::size_t length, std::size_t end) const {
        if (at + length >= end || isSpace(text_[at + length])) return false;
        return text_[at] != '_' || at == 0 || !isWordByte(text_[at - 1]);
    }
    bool canClose(std::size_t at, std::size_t length, std::size_t begin) const {
        if (at == begin || isSpace(text_[at - 1])) return false;
        return text_[at] != '_' || at + length >= text_.size() || !isWordByte(text_[at + length]);
    }

    // Where the partner of an opener of `width` delimiters `c` starts, looking
    // in [from, end); npos when there is none.
    std::size_t findCloser(char c, std::size_t width, std::size_t from, std::size_t end) {
        std::size_t& failed = failedFrom_[slot(c, width)];
        if (failed != npos && from >= failed) return npos;
        for (std::size_t k = from; k < end;) {
            if (text_[k] == '\\' && k + 1 < end && isPunctuation(text_[k + 1])) {
                k += 2;
                continue;
            }
            if (text_[k] != c) {
                ++k;
                continue;
            }
            const std::size_t m = runLength(k, end);
            // The partner is the end of a run: "***x***" closes the strong
            // run with the last two and leaves the first for the emphasis.
            const bool fits = width == 2 ? m >= 2 : m % 2 == 1;
            const std::size_t at = k + m - width;
            if (fits && at > from && canClose(k, m, from)) return at;
            k += m;
        }
        if (failed == npos || from < failed) failed = from;
        return npos;
    }

    static std::size_t slot(char c, std::size_t width) { return (c == '*' ? 0 : 2) + (width == 2 ? 1 : 0); }

    void emit(std::string_view piece, bool bold, bool italic) {
        if (piece.empty()) return;
        if (!runs_.empty() && runs_.back().bold == bold && runs_.back().italic == italic) {
            runs_.back().text.append(piece);
        } else {
            runs_.push_back(TextRun{std::string(piece), bold, italic});
        }
    }

    // An opener pairs with the first partner after it, and the part between
    // them is read on its own: a part never holds another opener of its own
    // kind that finds a partner, so parts nest at most four deep (**, *, __
    // and _), whatever the text.
    void segment(std::size_t begin, std::size_t end, bool bold, bool italic) {
        // Searches within one segment move forward only, so a failed search
        // answers every later one: the text is read a bounded number of
        // times per nesting level.
        const auto savedFailures = failedFrom_;
        failedFrom_.fill(npos);
        std::size_t literal = begin;
        std::size_t i = begin;
        while (i < end) {
            const char c = text_[i];
            if (c == '\\' && i + 1 < end && isPunctuation(text_[i + 1])) {
                emit(text_.substr(literal, i - literal), bold, italic);
                literal = i + 1;
                i += 2;
                continue;
            }
            if (c != '*' && c != '_') {
                ++i;
                continue;
            }
            const std::size_t m = runLength(i, end);
            if (m >= 2 && canOpen(i, 2, end)) {
                if (std::size_t j = findCloser(c, 2, i + 2, end); j != npos) {
                    emit(text_.substr(literal, i - literal), bold, italic);
                    segment(i + 2, j, true, italic);
                    i = literal = j + 2;
                    continue;
                }
            }
            if (canOpen(i, 1, end)) {
                if (std::size_t j = findCloser(c, 1, i + 1, end); j != npos) {
                    emit(text_.substr(literal, i - literal), bold, italic);
                    segment(i + 1, j, bold, true);
                    i = literal = j + 1;
                    continue;
                }
            }
            // No partner: the delimiters are text.
            i += m;
        }
        emit(text_.substr(literal, end - literal), bold, italic);
        failedFrom_ = savedFailures;
    }

    static constexpr std::size_t npos = std::string_view::npos;
    std::string_view text_;
    std::vector<TextRun> runs_;
    std::array<std::size_t, 4> failedFrom_{npos, npos, npos, npos};
};

}  // namespace

std::vector<TextRun> parseInlineMarkdown(std::string_view text) { return Parser(text).parse(); }

std::string plainText(const std::vector<TextRun>& runs) {
    std::string out;
    for (const auto& r : runs) out += r.text;
    return out;
}

}  // namespace platform::ui
