#pragma once
// Every test program counts its heap allocations, so that a test can show
// that something allocates nothing.

#include <cstddef>

namespace testing_support {
std::size_t allocationCount();
}
