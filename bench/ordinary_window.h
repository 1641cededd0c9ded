#pragma once
// A desktop file of one window of ordinary elements, for the benchmarks
// that load one or run sessions on one.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A window of about `count` elements: groups of eight, every seventh a
// scroll area with content, each with its frame, as an application's window
// of lists and panes would be. `app` adds fields to the application's object (a bundle identifier, so
// that Pagrove takes it for an application it may engage in).
inline std::string ordinaryWindow(std::size_t count, std::size_t& made, const std::string& app = "") {
    struct Node {
        std::string open;
        std::vector<std::size_t> children;
    };
    std::vector<Node> nodes{{R"({"AXWindow": [0, 0, 1000, 800])", {}}};
    std::vector<std::size_t> level{0};
    while (nodes.size() < count && !level.empty()) {
        std::vector<std::size_t> next;
        for (std::size_t parent : level) {
            for (int i = 0; i < 8 && nodes.size() < count; ++i) {
                const std::size_t n = nodes.size();
                const bool area = n % 7 == 0;
                const std::string frame = "[" + std::to_string(n % 900) + ", 0, 100, 100]";
                nodes.push_back({area ? R"({"AXScrollArea": )" + frame + R"(, "content": [100, 1000])"
                                      : R"({"AXGroup": )" + frame,
                                 {}});
                nodes[parent].children.push_back(n);
                if (!area) next.push_back(n);
            }
        }
        level = std::move(next);
    }
    made = nodes.size();
    // Written out without recursion: the tree is only a few levels deep, but
    // the writer need not know.
    std::string json = R"({"apps": [{"pid": 1, "frontmost": true, )" + app + R"("windows": [)";
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, 0}};
    json += nodes[0].open;
    while (!stack.empty()) {
        auto& [n, next] = stack.back();
        const auto& children = nodes[n].children;
        if (next < children.size()) {
            json += next == 0 ? R"(, "children": [)" : ", ";
            const std::size_t child = children[next++];
            json += nodes[child].open;
            stack.push_back({child, 0});
            continue;
        }
        json += children.empty() ? "}" : "]}";
        stack.pop_back();
    }
    return json + "]}]}";
}

}  // namespace bench
