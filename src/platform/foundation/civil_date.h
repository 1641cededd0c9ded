#pragma once
// Calendar arithmetic for property-list dates, which count seconds from
// 2001-01-01 and are written as civil dates and times.

#include <cstdint>

namespace platform {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), for any year.
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace platform
