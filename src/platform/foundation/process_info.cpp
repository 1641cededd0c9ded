/*
 * Answers the running platform version from the simulated desktop's major and minor numbers, with
 * patch always zero, and compares it part by part against a wanted version.
 */
#include "platform/foundation/process_info.h"

#include <tuple>

#include "platform/sim/desktop.h"

namespace platform {

NSProcessInfo& NSProcessInfo::processInfo() {
    static NSProcessInfo* const info = new NSProcessInfo;  // never destroyed, see WindowServer::shared()
    return *info;
}

OperatingSystemVersion NSProcessInfo::operatingSystemVersion() const {
    const auto& v = sim::Desktop::current().platformVersion;
    // With patch fixed at zero, asking for 14.0.1 on a 14.0 desktop answers false.
    return OperatingSystemVersion{v.first, v.second, 0};
}

bool NSProcessInfo::isOperatingSystemAtLeast(const OperatingSystemVersion& version) const {
    const auto running = operatingSystemVersion();
    // Compares lexicographically: running 13.9 against 14.0 fails on major before minor is looked
    // at.
    return std::tie(running.major, running.minor, running.patch) >=
           std::tie(version.major, version.minor, version.patch);
}

}  // namespace platform
