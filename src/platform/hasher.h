#pragma once
// A seeded hasher: values feed their parts in order, the result depends on
// every part and on the order. The seed is fixed per process so hashes are
// reproducible in tests and benchmarks.

#include <cstdint>
#include <string_view>

namespace platform {

class Hasher {
public:
    explicit Hasher(std::uint64_t seed = 0x9e3779b97f4a7c15ULL) : state_(seed ^ 0xcbf29ce484222325ULL) {}

    void combine(std::uint64_t v) {
        state_ ^= mix(v + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2));
        state_ *= 0x100000001b3ULL;
    }
    void combine(std::string_view text) {
        combine(static_cast<std::uint64_t>(text.size()));
        std::uint64_t chunk = 0;
        int n = 0;
        for (unsigned char c : text) {
            chunk = (chunk << 8) | c;
            if (++n == 8) {
                combine(chunk);
                chunk = 0;
                n = 0;
            }
        }
        if (n) combine(chunk);
    }
    std::uint64_t finalize() const { return mix(state_); }

private:
    static std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

}  // namespace platform
