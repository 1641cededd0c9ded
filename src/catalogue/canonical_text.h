#pragma once
// Texts compare the way a reader sees them: canonically equivalent sequences
// of code points (a precomposed "é" and "e" followed by a combining acute, or
// the Kelvin sign and "K") are the same text. Texts are UTF-8; ill-formed
// bytes read as U+FFFD.

#include <string>
#include <string_view>

// The canonical decomposition of `text`, in UTF-8. Equivalent texts give the
// same bytes, so it can be hashed.
std::string canonicalForm(std::string_view text);

bool canonicallyEquivalent(std::string_view a, std::string_view b);
