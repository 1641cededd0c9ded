#pragma once
// Builds binary property lists byte by byte for the settings tests, so that
// a test can hold what no writer would make: texts with NUL characters,
// objects shared or nested without end, trailers that do not fit.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

inline std::string bigEndian(std::uint64_t value, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t k = 0; k < size; ++k) out[size - 1 - k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    return out;
}

// A binary property list of `objects` (each a marker and its content, with
// references of `refSize` bytes), the top being object `top`.
inline std::string binaryPlist(const std::vector<std::string>& objects, std::size_t refSize = 1,
                               std::uint64_t top = 0) {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    const std::uint64_t table = out.size();
    const std::size_t offsetSize = table < 0x100 ? 1 : table < 0x10000 ? 2 : 4;
    for (std::uint64_t o : offsets) out += bigEndian(o, offsetSize);
    out += std::string(6, '\0');
    out += static_cast<char>(offsetSize);
    out += static_cast<char>(refSize);
    out += bigEndian(objects.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
    return out;
}

// Object makers; counts up to 14 fit in the marker.
inline std::string ascii(const std::string& text) { return static_cast<char>(0x50 | text.size()) + text; }
inline std::string utf16(const std::u16string& text) {
    std::string out(1, static_cast<char>(0x60 | text.size()));
    for (char16_t c : text) out += bigEndian(c, 2);
    return out;
}
inline std::string boolean(bool b) { return std::string(1, b ? '\x09' : '\x08'); }
inline std::string real(double d) { return "\x23" + bigEndian(std::bit_cast<std::uint64_t>(d), 8); }
inline std::string date(double secondsSince2001) {
    return "\x33" + bigEndian(std::bit_cast<std::uint64_t>(secondsSince2001), 8);
}
inline std::string array(const std::vector<std::uint64_t>& refs, std::size_t refSize = 1) {
    std::string out(1, static_cast<char>(0xA0 | refs.size()));
    for (auto r : refs) out += bigEndian(r, refSize);
    return out;
}
// A dictionary whose keys are objects keyRefs and values objects valueRefs.
inline std::string dictionary(const std::vector<std::uint64_t>& keyRefs, const std::vector<std::uint64_t>& valueRefs,
                              std::size_t refSize = 1) {
    std::string out(1, static_cast<char>(0xD0 | keyRefs.size()));
    for (auto r : keyRefs) out += bigEndian(r, refSize);
    for (auto r : valueRefs) out += bigEndian(r, refSize);
    return out;
}

}  // namespace platform::testing
