#pragma once
// A strict look at a PNG file as written: readers such as Cairo's (and
// libpng's own, once the image is read) pass over bytes past the image, so
// a file can show the right picture and still break the format.

#include <optional>
#include <string>

namespace testing_support {

// What is wrong with the PNG file at `path`, or nothing when it is sound:
// the signature; chunks whole, each with its right CRC; IHDR first, the
// IDAT chunks one run, IEND last with nothing after it; the IDAT data one
// zlib stream that ends where the data ends and inflates to exactly the
// image's rows (a filter byte each, 0 to 4, then the row); and libpng's
// reader, told to treat every benign error as an error, reading it whole.
std::optional<std::string> pngProblem(const std::string& path);

}  // namespace testing_support
