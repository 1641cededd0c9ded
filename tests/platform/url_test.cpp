/*
 * Checks three parts of URL handling. NSURL::URLWithString must accept absolute URLs unchanged and
 * return nothing for anything else. percentEncodeUnreserved must keep only letters, digits and
 * -._~, writing every other byte as %XX and any control character as %20. NSWorkspace::openURL
 * must record each URL in the desktop fixture with the run-loop time and whether anything handled
 * it. The second test links the first two: each encoded output appended to a mailto prefix must
 * parse.
 */
#include "platform/foundation/url.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/appkit/workspace.h"
#include "platform/foundation/run_loop.h"
#include "support/desktop_fixture.h"

namespace platform {
namespace {

TEST(URLTest, AbsoluteURLsParseAndEverythingElseGivesNone) {
    for (const char* text : {
             "pagrove://start",
             "pagrove://toggle?from=menu#top",
             "pagrove:",
             "https://example.org/pagrove/issues/new?title=not+working+on+Notes",
             "mailto:help@example.org?subject=Pagrove%20not%20working%20on%20some%20app%20we%20can't%20even%20determine%20:(%20sad",
             "https://[::1]:8080/a;b=c/~d_e.f-g!$&'()*+,=:@",
             "x-custom.scheme+1:opaque/path",
         }) {
        auto url = NSURL::URLWithString(text);
        ASSERT_TRUE(url) << text;
        // absoluteString gives back the exact input text, with its case and escapes as written.
        EXPECT_EQ(url->absoluteString(), text);
    }
    // The scheme keeps the case it was written in; it is not lowercased.
    EXPECT_EQ(NSURL::URLWithString("HTTPS://Example.org")->scheme(), "HTTPS");

    // The rejected inputs cover empty and relative text, a scheme that starts with a digit or
    // holds a space or underscore, broken percent escapes, a second '#', and raw bytes outside the
    // allowed set.
    for (std::string text : {
             "", "start", "/issues/new", "://start", "1pagrove://start", "pa grove://x", "pa_grove://x",
             "https://example.org/a b", "https://example.org/\t", "https://example.org/%", "https://example.org/%2",
             "https://example.org/%zz", "https://example.org/a#b#c", "https://example.org/[x]", "mailto:a<b>@c",
             "https://example.org/\"q\"", "https://example.org/caf\xc3\xa9", "https://example.org/a\\b",
             "https://example.org/{x}", "https://example.org/^|`",
         }) {
        EXPECT_FALSE(NSURL::URLWithString(text)) << text;
    }
    // The length 22 is given explicitly: 20 characters, the NUL, then 'x'. Without it the string
    // would stop at the NUL.
    const std::string withNul("https://example.org/\0x", 22);
    EXPECT_FALSE(NSURL::URLWithString(withNul));
}

TEST(URLTest, PercentEncodingLeavesOnlyUnreservedCharacters) {
    struct Case {
        std::string in, out;
    };
    // Each control character, even the two-byte U+0085, becomes one %20; other bytes are encoded
    // one by one.
    const Case cases[] = {
        {"Notes", "Notes"},
        {"Az09-._~", "Az09-._~"},
        {"Visual Studio Code", "Visual%20Studio%20Code"},
        {"A&B", "A%26B"},
        {"C++", "C%2B%2B"},
        {"x=1", "x%3D1"},
        {"What?", "What%3F"},
        {"#1", "%231"},
        {"a/b:c@d", "a%2Fb%3Ac%40d"},
        {"50%", "50%25"},
        {"it's (beta)!", "it%27s%20%28beta%29%21"},
        {"line\nbreak\ttab\r", "line%20break%20tab%20"},
        {std::string("nul\0byte", 8), "nul%20byte"},
        {"del\x7f", "del%20"},
        {"c1\xc2\x85next", "c1%20next"},        // U+0085, a control character
        {"nbsp\xc2\xa0", "nbsp%C2%A0"},          // U+00A0 is not one
        {"Caf\xc3\xa9", "Caf%C3%A9"},
        {"\xf0\x9f\x98\x85\xef\xb8\x8f", "%F0%9F%98%85%EF%B8%8F"},  // an emoji with its variation selector
        {"bad\xff", "bad%FF"},                    // not UTF-8: encoded as it is
        {"&cc=x@example.org&body=hi", "%26cc%3Dx%40example.org%26body%3Dhi"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncodeUnreserved(c.in), c.out) << c.in;

    // Whatever the name, a prefix and its encoding make a URL that parses.
    const std::string prefix = "mailto:help@example.org?subject=Pagrove%20not%20working%20on%20";
    // The prefix ends in an escape, so any encoded output must still leave the whole URL valid.
    for (const auto& c : cases) EXPECT_TRUE(NSURL::URLWithString(prefix + c.out)) << c.in;
}

class WorkspaceOpenURLTest : public testing_support::DesktopTest {};

TEST_F(WorkspaceOpenURLTest, EveryURLOpenedIsRecordedWithItsTimeAndWhetherSomethingHandlesIt) {
    auto& workspace = NSWorkspace::sharedWorkspace();
    // The advances place the first open at 1.5 s and the third at 1.5 + 0.5 = 2.0 s.
    RunLoop::main().advance(1.5);
    EXPECT_TRUE(workspace.openURL(*NSURL::URLWithString("https://example.org/issues/new")));
    // The scheme is written in upper case and is still handled.
    EXPECT_TRUE(workspace.openURL(*NSURL::URLWithString("MAILTO:help@example.org")));
    RunLoop::main().advance(0.5);
    // openURL returns false because nothing handles gopher, but the URL is recorded anyway.
    EXPECT_FALSE(workspace.openURL(*NSURL::URLWithString("gopher://example.org")));

    const auto& opened = desktop().openedURLs;
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].text, "https://example.org/issues/new");
    EXPECT_EQ(opened[0].time, secondsToNanoseconds(1.5));
    EXPECT_TRUE(opened[1].handled);
    EXPECT_FALSE(opened[2].handled);
    EXPECT_EQ(opened[2].time, secondsToNanoseconds(2.0));
}

}  // namespace
}  // namespace platform
