#pragma once
// `pagrove areas`: which scroll areas Pagrove would outline on the current
// simulated desktop, in discovery order.

#include <ostream>

struct AreasOptions {
    bool ignoreAreasWithoutScrollBars = false;
    bool json = false;
};

// Prints the areas of the window the toggle would engage on. Answers the
// number of areas found.
int printAreas(const AreasOptions& options, std::ostream& out);
