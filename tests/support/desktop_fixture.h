#pragma once
// Shared set-up for tests that run on the simulated desktop.

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/user_defaults.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"

namespace testing_support {

// Loads a desktop file from tests/fixtures.
void loadFixture(const std::string& name);
// Loads a desktop from JSON text.
void loadDesktop(const std::string& json);
// The element a desktop file named with "id".
platform::AXUIElement element(const std::string& name);

// Every test starts on an empty desktop with settings kept in memory only.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    platform::sim::Desktop& desktop() { return platform::sim::Desktop::current(); }
};

}  // namespace testing_support
