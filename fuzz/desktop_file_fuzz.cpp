// Fuzzes the desktop-file loader: any bytes, loaded as a desktop file into a
// fresh simulated desktop. A file with a mistake is rejected with
// DesktopFileError, the expected outcome for most inputs, whose message must
// hold nothing a terminal would obey; any other exception
// escapes and counts as a fault, as do crashes, hangs and sanitizer reports.
// A desktop that loads is read back, every attribute of every element, so
// that what the loader stored holds up when someone uses it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/printable_text.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"

namespace {

// Enough to read back every desktop a fuzzer makes, and few enough that a
// wide one still runs in milliseconds.
constexpr std::size_t kMostElementsRead = 2000;

void readBack(platform::sim::Desktop& desktop) {
    desktop.logCalls = false;
    const std::size_t count = std::min(desktop.elements.size(), kMostElementsRead);
    for (std::uint32_t id = 0; id < count; ++id) {
        const platform::AXUIElement handle = desktop.handle(id);
        const auto& attributes = desktop.element(id).attributes;
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            std::optional<platform::AXValue> value;
            desktop.read(handle, desktop.element(id).attributes[i].id, value);
        }
        std::uint32_t number = 0;
        desktop.windowOf(handle, number);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::sim::Desktop desktop;
    try {
        platform::sim::loadDesktopJson(desktop, text, "fuzz input");
    } catch (const platform::sim::DesktopFileError& e) {
        // The message quotes the file: it must print as it is, escaped.
        const std::string message = e.what();
        if (platform::printableText(message) != message) std::abort();
        return 0;
    }
    readBack(desktop);
    return 0;
}
