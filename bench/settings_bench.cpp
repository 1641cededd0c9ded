// Reading a settings file, checks included, for files of growing size: an
// array of many values, many dictionaries of a thousand entries each, and a
// binary array. Time per value should stay flat as the file grows. And
// writing a desktop file's settings into a folder: time per key flat with
// their number. And one change of a setting in a file of growing size: each
// is merged onto the file on disk under its lock, so it costs a read and a
// write of the whole file, and time per key of the file should stay flat.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"

namespace fs = std::filesystem;
using platform::UserDefaults;
using namespace std::string_literals;

namespace {

enum Shape { xmlArray, xmlDictionaries, binaryArray };

std::string bigEndian(std::uint64_t value, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t k = 0; k < size; ++k) out[size - 1 - k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    return out;
}

// A file whose top-level key "a" holds `values` values in the given shape.
std::string settingsFile(Shape shape, std::size_t values) {
    if (shape == binaryArray) {
        // dict {a: [true, true, ...]} with every element one shared true.
        std::string objects = "bplist00";
        std::vector<std::uint64_t> offsets;
        offsets.push_back(objects.size());
        objects += "\xD1\x00\x00\x00\x01\x00\x00\x00\x02"s;
        offsets.push_back(objects.size());
        objects += "\x51" "a";
        offsets.push_back(objects.size());
        objects += "\xAF\x13" + bigEndian(values, 8);
        for (std::size_t i = 0; i < values; ++i) objects += bigEndian(3, 4);
        offsets.push_back(objects.size());
        objects += "\x09";
        const std::uint64_t table = objects.size();
        for (auto o : offsets) objects += bigEndian(o, 8);
        objects += std::string(6, '\0') + "\x08\x04"s + bigEndian(offsets.size(), 8) + bigEndian(0, 8) +
                   bigEndian(table, 8);
        return objects;
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>a</key><array>";
    if (shape == xmlArray) {
        for (std::size_t i = 0; i < values; ++i) out += "<real>0.5</real>";
    } else {
        for (std::size_t i = 0; i < values; i += 1000) {
            out += "<dict>";
            for (std::size_t k = 0; k < 1000; ++k) out += "<key>k" + std::to_string(k) + "</key><true/>";
            out += "</dict>";
        }
    }
    return out + "</array></dict>\n</plist>\n";
}

void BM_SettingsRead(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const auto values = static_cast<std::size_t>(state.range(1));
    const fs::path dir = fs::temp_directory_path() / ("pagrove-settings-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string bytes = settingsFile(shape, values);
    std::ofstream(dir / "org.example.Bench.plist", std::ios::binary) << bytes;
    UserDefaults::setMessageSink([](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });
    auto& store = UserDefaults::forDomain("org.example.Bench");
    for (auto _ : state) {
        UserDefaults::setStorageDirectory(dir);  // reads the file again
        benchmark::DoNotOptimize(store.allKeys());
    }
    state.counters["persists"] = store.persists();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["time_per_value"] = benchmark::Counter(
        static_cast<double>(values), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    UserDefaults::useVolatileStorage();
    fs::remove_all(dir);
}

void shapesAndSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"shape", "values"});
    for (int shape : {xmlArray, xmlDictionaries, binaryArray})
        for (int values : {10'000, 100'000, 500'000}) b->Args({shape, values});
}

// A desktop whose "defaults" hold `keys` settings of every kind, written
// into a store kept in a folder, as `pagrove ... --defaults DIR` does.
void BM_DesktopDefaultsWritten(benchmark::State& state) {
    const auto keys = static_cast<std::size_t>(state.range(0));
    std::string json = R"({"defaults": {)";
    for (std::size_t i = 0; i < keys; ++i) {
        const std::string key = "\"setting" + std::to_string(i) + "\": ";
        static const char* const values[] = {"true", "42", "0.25", "\"a text\""};
        json += (i ? ", " : "") + key + values[i % 4];
    }
    json += "}}";
    auto& desktop = platform::sim::Desktop::current();
    platform::sim::loadDesktopJson(desktop, json, "benchmark desktop");
    const fs::path dir = fs::temp_directory_path() / ("pagrove-defaults-bench-" + std::to_string(::getpid()));
    UserDefaults::setMessageSink([](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directories(dir);
        UserDefaults::setStorageDirectory(dir);  // an empty store
        state.ResumeTiming();
        platform::sim::applyDesktopDefaults(desktop);
    }
    std::error_code ec;
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(UserDefaults::standard().filePath(), ec));
    state.counters["time_per_key"] = benchmark::Counter(
        static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    UserDefaults::useVolatileStorage();
    fs::remove_all(dir);
}

// One setting changed, again and again, in a settings file that holds
// `keys` other settings, as the settings window or a session's `set` does.
void BM_SettingChanged(benchmark::State& state) {
    const auto keys = static_cast<std::size_t>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("pagrove-change-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    UserDefaults::setMessageSink([](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });
    UserDefaults::setStorageDirectory(dir);
    auto& store = UserDefaults::standard();
    std::map<std::string, platform::DefaultsValue> values;
    for (std::size_t i = 0; i < keys; ++i) values.emplace("setting" + std::to_string(i), std::int64_t{42});
    store.setValues(values);
    double opacity = 0;
    for (auto _ : state) {
        store.set("hazeOverWindowOpacity", opacity);
        opacity = opacity < 1 ? opacity + 0.125 : 0;
    }
    std::error_code ec;
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(store.filePath(), ec));
    state.counters["time_per_key"] = benchmark::Counter(
        static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    UserDefaults::useVolatileStorage();
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_SettingsRead)->Apply(shapesAndSizes)->Unit(benchmark::kMillisecond);
// Up to the most settings a desktop may give.
BENCHMARK(BM_DesktopDefaultsWritten)->ArgName("keys")->Arg(1'000)->Arg(3'000)->Arg(9'900)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingChanged)->ArgName("keys")->Arg(10)->Arg(1'000)->Arg(9'900)->Unit(benchmark::kMicrosecond);
