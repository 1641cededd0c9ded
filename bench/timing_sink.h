#pragma once
// A trace that goes nowhere, but is written, so the views do all their work.
// It notes the moments two steps begin, for timing what lies between them.

#include <chrono>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace bench {

class TimingSink : public std::streambuf {
public:
    TimingSink(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}
    std::optional<std::chrono::steady_clock::time_point> started, ended;

protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::string_view text(s, static_cast<std::size_t>(n));
        if (!started && !from_.empty() && text == from_) started = std::chrono::steady_clock::now();
        if (started && !ended && !to_.empty() && text == to_) ended = std::chrono::steady_clock::now();
        return n;
    }

private:
    std::string from_, to_;
};

}  // namespace bench
