#pragma once
// The program's --json output read back: one journal entry a line, cut into
// the steps the session's "step" notes begin.

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct TracedStep {
    std::string text;   // "launch", or the step as written
    int line = 0;       // the script's line (the step's number for --steps); 0 for the launch
    std::vector<nlohmann::json> entries;
};

// Every line parsed; a line that is not JSON fails the test that reads it.
inline std::vector<nlohmann::json> journalLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

inline std::vector<TracedStep> tracedSteps(const std::string& out) {
    std::vector<TracedStep> steps;
    for (auto& entry : journalLines(out)) {
        if (entry.value("kind", "") == "note" && entry.value("topic", "") == "step") {
            TracedStep step;
            step.text = entry.value("text", "");
            if (step.text.rfind("line ", 0) == 0 || step.text.rfind("step ", 0) == 0) {
                const auto colon = step.text.find(": ");
                step.line = std::stoi(step.text.substr(5, colon - 5));
                step.text.erase(0, colon + 2);
            }
            steps.push_back(std::move(step));
        } else if (!steps.empty()) {
            steps.back().entries.push_back(std::move(entry));
        }
    }
    return steps;
}

// The script's steps only, without the launch.
inline std::vector<TracedStep> scriptSteps(const std::string& out) {
    auto steps = tracedSteps(out);
    if (!steps.empty() && steps.front().line == 0) steps.erase(steps.begin());
    return steps;
}

// The entries of a step that have every field of `pattern` as given.
inline std::vector<nlohmann::json> matching(const std::vector<nlohmann::json>& entries, const nlohmann::json& pattern) {
    std::vector<nlohmann::json> out;
    for (const auto& e : entries) {
        bool all = true;
        for (auto it = pattern.begin(); all && it != pattern.end(); ++it) all = e.contains(it.key()) && e[it.key()] == it.value();
        if (all) out.push_back(e);
    }
    return out;
}

inline bool has(const TracedStep& step, const nlohmann::json& pattern) {
    return !matching(step.entries, pattern).empty();
}

// What the session said of a step (its "session" notes), one text.
inline std::string said(const TracedStep& step) {
    std::string out;
    for (const auto& e : matching(step.entries, {{"kind", "note"}, {"topic", "session"}}))
        out += e.value("text", "") + "\n";
    return out;
}

inline nlohmann::json note(const std::string& topic, const std::string& text) {
    return {{"kind", "note"}, {"topic", topic}, {"text", text}};
}

// The lines of a readable trace.
inline std::vector<std::string> textLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace testing_support
