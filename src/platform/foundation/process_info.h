#pragma once
// The running process: which platform version it runs on (the simulated
// desktop's, 14.0 unless a desktop file says otherwise).

namespace platform {

struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

class NSProcessInfo {
public:
    static NSProcessInfo& processInfo();

    OperatingSystemVersion operatingSystemVersion() const;
    // Whether the running version is `version` or later, compared part by
    // part (13.0 is at least 13.0; 12.7 is not).
    bool isOperatingSystemAtLeast(const OperatingSystemVersion& version) const;
};

}  // namespace platform
