/*
 * Holds a built-in desktop description as JSON text, built once and handed out by reference.
 * Rectangles are [x, y, width, height] with y growing downwards: the second screen starts at x
 * 1440, where the first one's 1440-point width ends. Each application lists its windows as nested
 * accessibility elements. Scroll areas give their visible frame, their bars ("v", "vh") and their
 * content size. Only the terminal's area gives an offset. The last browser has an accessibility
 * attribute that is false but settable.
 */
#include "platform/sim/desktop_file.h"

namespace platform::sim {

// A small working desktop: a notes editor in front (sidebar, note list,
// editor with a preview split), a file browser, a terminal and a web
// browser whose accessibility tree opens up only when asked, behind it.
const std::string& builtInSampleDesktop() {
    // A function-local static, so the text is built on the first call and the reference stays
    // valid for the rest of the program.
    static const std::string text = R"json({
  "screens": [[0, 0, 1440, 900], [1440, 0, 1920, 1080]],
  "pointer": [700, 450],
  "apps": [
    {
      "pid": 301, "bundleId": "org.example.NotesEditor", "name": "Notes Editor", "frontmost": true,
      "windows": [
        {"AXWindow": [80, 60, 1200, 760], "title": "Notes — Garden plans", "id": "notes", "children": [
          {"AXToolbar": [80, 60, 1200, 52], "children": [
            {"AXButton": [96, 72, 28, 28]}, {"AXTextField": [900, 72, 360, 28]}]},
          {"AXSplitGroup": [80, 112, 1200, 708], "children": [
            {"AXScrollArea": [80, 112, 240, 708], "bars": "v", "content": [240, 1400], "children": [
              {"AXOutline": [80, 112, 225, 708]}]},
            {"AXSplitter": [320, 112, 1, 708]},
            {"AXScrollArea": [321, 112, 320, 708], "bars": "v", "content": [320, 3200], "children": [
              {"AXTable": [321, 112, 305, 708]}]},
            {"AXGroup": [641, 112, 639, 708], "children": [
              {"AXScrollArea": [641, 112, 639, 420], "bars": "vh", "content": [1100, 2600], "children": [
                {"AXTextArea": [641, 112, 624, 405]}]},
              {"AXScrollArea": [641, 532, 639, 288], "bars": "v", "content": [639, 900], "children": [
                {"AXWebArea": [641, 532, 624, 288]}]}]}]}]}
      ]
    },
    {
      "pid": 302, "bundleId": "org.example.FileBrowser", "name": "File Browser",
      "windows": [
        {"AXWindow": [300, 200, 900, 560], "title": "Documents", "children": [
          {"AXScrollArea": [300, 252, 200, 508], "bars": "v", "content": [200, 800]},
          {"AXScrollArea": [500, 252, 700, 508], "bars": "vh", "content": [1400, 2000]}]}
      ]
    },
    {
      "pid": 303, "bundleId": "org.example.Terminal", "name": "Terminal",
      "windows": [
        {"AXWindow": [1600, 120, 800, 500], "title": "shell", "children": [
          {"AXScrollArea": [1600, 148, 800, 472], "bars": "v", "content": [800, 12000], "offset": [0, 11528]}]}
      ]
    },
    {
      "pid": 304, "bundleId": "com.brave.Browser", "name": "Brave Browser",
      "attributes": {"AXEnhancedUserInterface": {"value": false, "settable": true}},
      "windows": [
        {"AXWindow": [1500, 300, 1000, 700], "title": "Start page", "children": [
          {"AXScrollArea": [1500, 380, 1000, 620], "bars": "v", "content": [1000, 5000], "children": [
            {"AXWebArea": [1500, 380, 985, 620]}]}]}
      ]
    }
  ]
})json";
    // Callers get the same string each time, never a copy.
    return text;
}

}  // namespace platform::sim
