#include "import/TextCut.h"
#include "import/ImportSites.h"
#include "import/StationBlocks.h"

#include "tembrik/platform/Cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextCut, TextBetweenByTable) {
    struct Case {
        const char *start, *end, *text, *expected;
    } cases[] = {
        {"[", "]", "a[b]c", "b"},    {"[", "]", "a[bc", ""}, // no end after the start
        {"[", "]", "a[]c", ""},                              // the end begins the rest
        {"[", "]", "a]b[c]d", "c"},                          // the end is searched after the start
        {"<<", ">", "x>y", ""},   // no start: the search begins at offset length(start) - 1
        {"<<", ">", "xy>z", "y"}, // … so the text before it is cut away
        {"", ">", "ab>c", "ab"},  // an empty start: the whole text
        {"[", "", "a[b]c", ""},   // an empty end never occurs
        {"[", "]", "a[b]c[d]", "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextBetween(c.start, c.end, c.text), c.expected)
            << c.start << " " << c.end << " " << c.text;
}

TEST(TextCut, ReplaceAllTextByTable) {
    struct Case {
        const char *text, *pattern, *replacement, *expected;
    } cases[] = {
        {"aaa", "aa", "b", "ba"}, // left to right, not overlapping
        {"aaa", "x", "b", "aaa"},
        {"aaa", "", "b", "aaa"},
        {"abab", "ab", "aba", "abaaba"}, // a replacement is not searched again
        {"&laquo;R&raquo;", "&laquo;", "", "R&raquo;"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAllText(c.text, c.pattern, c.replacement), c.expected) << c.text << " " << c.pattern;
}

// Names from the page are one line without control characters and no longer than any name from
// outside may be; the page's own entities are treated as before.
TEST(StationBlocks, NamesAreCleanedOfControlsAndCut) {
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"&laquo;Rad&#1110;o&raquo; &amp; Co", "Radio &amp; Co"},
        {std::string("a\r\nb\0c", 6), "a  bc"},
        {"Bell\x07 \x01"
         "Esc\x1B[31m\x7F",
         "Bell Esc[31m"},
        {"Tab\there", "Tab here"},
        {std::string(200000, 'N'), std::string(200, 'N')},
        {tembrik::platform::utf8ToCp1251("Радио «Ретро»"), tembrik::platform::utf8ToCp1251("Радио «Ретро»")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanStationName(c.name), c.expected) << c.name.substr(0, 40);
}

namespace {

const std::string Key = "http://playlist.test/playlist/radio.m3u?station";

std::string Block(const std::string& key, const std::string& name, bool closed = true) {
    return "<div class=\"st\"><a popup=\"500 400\"><img src=\"/l/" + key + ".png\" class=\"logo\" alt=\"" +
           name + "\" width=\"88\"></a><a href=\"" + Key + key + "\"><img src=\"/p.gif\"></a>" +
           (closed ? "</div></div></div>" : "") + "\n";
}

std::vector<std::string> Keys(const PageStations& page) {
    std::vector<std::string> keys;
    for (const PageStation& s : page.stations)
        keys.push_back(s.key);
    return keys;
}

} // namespace

// Only well-formed blocks are stations: an unclosed block (its end would be the next block's) and
// a block holding another block's start give nothing, not a copy of the next station.
TEST(StationBlocks, OnlyWellFormedBlocksAreStations) {
    struct Case {
        const char* what;
        std::string section;
        std::vector<std::string> keys;
    } cases[] = {
        {"three closed", Block("=a", "A") + Block("=b", "B") + Block("=c", "C"), {"=a", "=b", "=c"}},
        {"one unclosed before a closed one", Block("=x", "X", false) + Block("=a", "A"), {"=a"}},
        {"many unclosed, then one closed",
         [] {
             std::string s;
             for (int i = 0; i < 50; ++i)
                 s += Block("=u" + std::to_string(i), "U", false);
             return s + Block("=real", "Real");
         }(),
         {"=real"}},
        {"the last unclosed", Block("=a", "A") + Block("=x", "X", false), {"=a"}},
        {"a key not starting with =", Block("x", "X") + Block("=b", "B"), {"=b"}},
        {"a link elsewhere",
         "<div class=\"st\"><a href=\"http://elsewhere/\"><img src=\"\"></a></div></div></div>" +
             Block("=b", "B"),
         {"=b"}},
        {"no block", "<p>nothing</p>", {}},
        {"an end before any block", "</div></div></div>" + Block("=a", "A"), {"=a"}},
    };
    for (const Case& c : cases) {
        const PageStations page = ParseStationBlocks(c.section, Key, 1000);
        EXPECT_EQ(Keys(page), c.keys) << c.what;
        EXPECT_EQ(page.leftOut, 0) << c.what;
    }
    const PageStations named = ParseStationBlocks(Block("=a", "Alpha"), Key, 1000);
    ASSERT_EQ(named.stations.size(), 1u);
    EXPECT_EQ(named.stations[0].name, "Alpha");
    EXPECT_EQ(named.stations[0].logoPath, "l/=a.png");
}

TEST(StationBlocks, BlocksBeyondTheLimitAreCountedNotKept) {
    const PageStations page =
        ParseStationBlocks(Block("=a", "A") + Block("=b", "B") + Block("=c", "C"), Key, 2);
    EXPECT_EQ(Keys(page), (std::vector<std::string>{"=a", "=b"}));
    EXPECT_EQ(page.leftOut, 1);
}

// A hostile page at the answer cap: 16 MiB of unclosed blocks around one real station. Cutting it
// looks at each byte a bounded number of times; a search from every block start to the far end
// took hours on such a page (and over a minute at 200 000 blocks). Whether it is quick enough is
// measured by bench/import/bench_import_page; here it must merely end, with the one station.
TEST(StationBlocks, AHugePageOfUnclosedBlocksIsCutInOnePass) {
    const std::string unclosed = "<div class=\"st\"><a href=\"/x\">";
    std::string body = "<html><h3>Радиостанции</h3>\n";
    body.reserve(16u << 20);
    while (body.size() < (16u << 20) - 1000)
        body += unclosed;
    body += Block("=real", "Real") + "<div id=\"footer-spacer\"></div></html>";
    const PageStations page = ReadDirectoryPage(body, Key, 1000);
    EXPECT_EQ(Keys(page), std::vector<std::string>{"=real"});
}

TEST(StationBlocks, ACancelEndsTheCut) {
    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(ParseStationBlocks(Block("=a", "A"), Key, 1000, &cancel).stations.empty());
}

TEST(StationBlocks, LogoPathsStayOnTheSite) {
    struct Case {
        std::string path;
        bool safe;
    } cases[] = {
        {"logos/1.png", true}, {"img.php?id=3", true}, {"", false},     {"/etc/passwd", false},
        {"../x.png", false},   {"a/../../x", false},   {"a/..", false}, {std::string("a\r\nb"), false},
        {"a\tb.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeLogoPath(c.path), c.safe) << c.path;
}

} // namespace
