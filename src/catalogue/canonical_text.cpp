#include "catalogue/canonical_text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Plain ASCII is its own decomposition; bundle identifiers and most keys are
// ASCII, so they never reach the normaliser.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

const icu::Normalizer2& decomposition() {
    static const icu::Normalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* found = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status) || found == nullptr) {
            std::fprintf(stderr, "Unicode decomposition data is missing: %s\n", u_errorName(status));
            std::abort();
        }
        return found;
    }();
    return *normalizer;
}

icu::UnicodeString decomposed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = decomposition().normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
        status);
    // The only failures are allocation and bad arguments; neither can be
    // recovered from here.
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "Unicode decomposition failed: %s\n", u_errorName(status));
        std::abort();
    }
    return result;
}

}  // namespace

std::string canonicalForm(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    std::string result;
    decomposed(text).toUTF8String(result);
    return result;
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (isASCII(a) && isASCII(b)) return a == b;
    return decomposed(a) == decomposed(b);
}
