// Screenshots and pictures written by `pagrove session`, run as a process:
// what the PNG holds, wherever the windows and screens lie.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/journal_lines.h"
#include "cli/run_program.h"
#include "support/desktop_fixture.h"
#include "support/strict_png.h"

using namespace testing_support;

namespace {

const std::string kPictureFixtures = PAGROVE_FIXTURES;

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// A PNG as written, read back whole.
class Png {
public:
    explicit Png(const std::string& path)
        : surface_(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy) {}
    bool ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_.get()); }
    int height() const { return cairo_image_surface_get_height(surface_.get()); }
    // Premultiplied, as Cairo holds it; the same as written where opaque.
    Rgba at(int x, int y) const {
        if (!ok() || x < 0 || y < 0 || x >= width() || y >= height()) return {};
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        std::uint32_t argb;
        std::memcpy(&argb, data + std::size_t(y) * cairo_image_surface_get_stride(surface_.get()) + 4 * x, 4);
        return Rgba{int(argb >> 16 & 0xff), int(argb >> 8 & 0xff), int(argb & 0xff), int(argb >> 24)};
    }
    // A window's body, plain white, and not the sky or nothing behind it.
    bool white(int x, int y) const {
        const Rgba p = at(x, y);
        return p.a == 255 && p.r > 245 && p.g > 245 && p.b > 245;
    }
    bool sky(int x, int y) const {
        const Rgba p = at(x, y);
        return p.a == 255 && p.b > p.r + 30;
    }

private:
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_;
};

class WrittenPictures : public ::testing::Test {
protected:
    void SetUp() override { out = freshFolder("pictures"); }
    void TearDown() override { std::filesystem::remove_all(out); }
    std::string out;
};

// A picture of the settings window is drawn in the window's own
// coordinates: the same wherever it sits, even where the desktop's
// coordinates cannot tell its pixels apart or are endless.
TEST_F(WrittenPictures, APictureOfTheSettingsWindowIsTheSameWhereverItSits) {
    struct Case {
        std::string desktop;   // none: the sample desktop
        std::string at;        // where the trace shows the window
    } cases[] = {
        {"", ""},
        {kPictureFixtures + "/render-huge-screens.json", "(5e+299, "},
        {kPictureFixtures + "/render-far-screen.json", "(1.000000000000005e+17, "},
        {kPictureFixtures + "/render-endless-main-screen.json", "(inf, "},
    };
    std::unique_ptr<Png> ordinary;
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"session", "--out", out, "--steps", "settings; picture p"};
        if (!c.desktop.empty()) arguments.insert(arguments.end(), {"--desktop", c.desktop});
        auto run = runProgram(arguments);
        ASSERT_EQ(run.status, 0) << c.desktop << run.out << run.err;
        EXPECT_NE(run.out.find("wrote " + out + "/p.png"), std::string::npos) << run.out;
        auto png = std::make_unique<Png>(out + "/p.png");
        ASSERT_TRUE(png->ok()) << c.desktop;
        // The size the trace gives the window, in whole pixels.
        const auto shows = run.out.find("shows at " + c.at);
        ASSERT_NE(shows, std::string::npos) << run.out;
        double width = 0, height = 0;
        ASSERT_EQ(std::sscanf(run.out.c_str() + run.out.find(" size ", shows), " size %lf x %lf", &width, &height), 2);
        EXPECT_EQ(png->width(), std::ceil(width)) << c.desktop;
        EXPECT_EQ(png->height(), std::ceil(height)) << c.desktop;
        if (!ordinary) {
            // Opaque but for its rounded corners.
            EXPECT_EQ(png->at(png->width() / 2, png->height() / 2).a, 255);
            EXPECT_EQ(png->at(png->width() / 2, 1).a, 255);
            EXPECT_GT(png->at(12, 14).r, 200);   // the close button, red
            EXPECT_LT(png->at(12, 14).g, 150);
            ordinary = std::move(png);
            continue;
        }
        ASSERT_EQ(png->width(), ordinary->width()) << c.desktop;
        ASSERT_EQ(png->height(), ordinary->height()) << c.desktop;
        long differing = 0;
        for (int y = 0; y < png->height(); ++y)
            for (int x = 0; x < png->width(); ++x) {
                const Rgba a = png->at(x, y), b = ordinary->at(x, y);
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a) > 8)
                    ++differing;
            }
        EXPECT_EQ(differing, 0) << c.desktop;
    }
}

// Only windows of applications running at the time show: not before their
// application launches, nor once it has quit.
TEST_F(WrittenPictures, AScreenshotLeavesOutWindowsOfApplicationsNotRunning) {
    auto run = runProgram({"session", "--desktop", kPictureFixtures + "/render-not-running.json", "--out", out, "--steps",
                           "screenshot a; wait 4; screenshot b; wait 2; screenshot c"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    struct Case {
        const char* name;
        bool front, late, gone;
    } cases[] = {{"a", true, false, true}, {"b", true, false, false}, {"c", true, true, false}};
    for (const Case& c : cases) {
        const Png png(out + "/" + c.name + ".png");
        ASSERT_TRUE(png.ok()) << c.name;
        // The middle of each window's body, and the sky where it is not.
        EXPECT_EQ(png.white(170, 250), c.front) << c.name;
        EXPECT_EQ(png.white(550, 250), c.late) << c.name;
        EXPECT_EQ(png.sky(550, 250), !c.late) << c.name;
        EXPECT_EQ(png.white(950, 250), c.gone) << c.name;
        EXPECT_EQ(png.sky(950, 250), !c.gone) << c.name;
    }
}

// A screenshot holds one pixel per point of the box of every screen, past
// what one image holds; a box larger than a screenshot can be is no
// picture at all, and the step says so.
TEST_F(WrittenPictures, AScreenshotHoldsEveryScreenOrIsNotWritten) {
    auto wide = runProgram({"session", "--desktop", kPictureFixtures + "/render-wide-screen.json", "--out", out, "--steps",
                            "screenshot wide"});
    ASSERT_EQ(wide.status, 0) << wide.out << wide.err;
    {
        const Png png(out + "/wide.png");
        ASSERT_TRUE(png.ok());
        EXPECT_EQ(pngProblem(out + "/wide.png"), std::nullopt);
        EXPECT_EQ(png.width(), 20000);
        EXPECT_EQ(png.height(), 300);
        EXPECT_TRUE(png.white(17400, 150));   // the window near the right end
        EXPECT_TRUE(png.sky(16900, 150));
        EXPECT_TRUE(png.sky(19990, 150));
        EXPECT_LT(png.at(102, 106).r, 40);    // the pointer
    }

    const std::string limit = "a screenshot is at most 32767 pixels a side (one per point)";
    struct Case {
        std::string screens;
        int width, height;   // 0: too large
        std::string spans;
    } cases[] = {
        {"[[0, 0, 32767, 100]]", 32767, 100, ""},
        {"[[0, 0, 100, 32767]]", 100, 32767, ""},
        // Drawn in bands of rows, the last one shorter.
        {"[[0, 0, 3000, 2000]]", 3000, 2000, ""},
        {"[[0, 0, 32768, 100]]", 0, 0, "the screens span 32768 x 100 points"},
        // The second screen's top 32700 points below the primary one's.
        {"[[0, 0, 100, 100], [100, -32700, 10, 10]]", 0, 0, "the screens span 110 x 32800 points"},
        {"[[0, 0, 1e300, 200], [1e308, 0, 1.7e308, 200]]", 0, 0, "the screens span more than 1.8e+308 x 200 points"},
        // Finite screens whose top edge, counted from the primary one's
        // top, is past what a number holds: no picture passes for them.
        {"[[0, 0, 100, 100], [0, 1e308, 100, 1e308]]", 0, 0,
         "the screens span 100 x more than 1.8e+308 points"},
    };
    for (const Case& c : cases) {
        const std::string desktop = out + "/desktop.json";
        std::ofstream(desktop) << R"({"screens": )" << c.screens << "}";
        const std::string png = out + "/s.png";
        std::filesystem::remove(png);
        auto run = runProgram({"session", "--desktop", desktop, "--out", out, "--steps", "screenshot s; wait 1"});
        if (c.width) {
            EXPECT_EQ(run.status, 0) << c.screens << run.err;
            const Png written(png);
            EXPECT_EQ(written.width(), c.width) << c.screens;
            EXPECT_EQ(written.height(), c.height) << c.screens;
            EXPECT_TRUE(written.sky(c.width - 1, c.height - 1)) << c.screens;   // the far corner drawn too
            EXPECT_EQ(pngProblem(png), std::nullopt) << c.screens;
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.screens;
        EXPECT_EQ(run.err, "pagrove: --steps: step 1: could not write " + png + ": " + c.spans + ", and " + limit +
                               "\n")
            << c.screens;
        EXPECT_FALSE(std::filesystem::exists(png)) << c.screens;
        EXPECT_EQ(run.out.find("wrote"), std::string::npos) << run.out;
    }
}

}  // namespace
