// The hosting view's controls: listing them and operating them by name.

#include "platform/ui/hosting_view.h"

namespace platform::ui {

std::vector<ControlInfo> NSHostingView::controls() { return {}; }
std::string NSHostingView::selectedTab() const { return {}; }
bool NSHostingView::selectTab(const std::string&, std::string*) { return false; }
bool NSHostingView::setToggle(const std::string&, bool, std::string*) { return false; }
bool NSHostingView::setSlider(const std::string&, double, std::string*) { return false; }
bool NSHostingView::pick(const std::string&, const std::string&, std::string*) { return false; }
bool NSHostingView::beginRecording(const std::string&, std::string*) { return false; }
bool NSHostingView::clearRecorder(const std::string&, std::string*) { return false; }
bool NSHostingView::isRecording() const { return false; }
bool NSHostingView::handleKeyDown(std::uint16_t, std::uint64_t) { return false; }

void NSHostingView::setScrollOffsetProvider(ScrollOffsetProvider provider) { scrollOffsets_ = std::move(provider); }

void NSHostingView::scrollOffsetsDidChange() {
    layout_.reset();
    setNeedsDisplay(true);
}

}  // namespace platform::ui
