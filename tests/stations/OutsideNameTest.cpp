// Names from outside the program: what is kept, turned into a space, dropped, and where they end.
#include "stations/OutsideName.h"

#include <gtest/gtest.h>

#include <string>

using tembrik::stations::CleanOutsideName;
using tembrik::stations::MaxStationNameLength;

// CR, LF, tab, U+2028 and NEL (U+0085) each become one space, so "\r\n" yields two spaces. Other
// C0 and C1 controls, DEL, NUL and the bidi embeddings, overrides and isolates are dropped. A byte
// that is not valid UTF-8 becomes U+FFFD.
TEST(OutsideName, ControlsAndBidiOverridesGoBreaksBecomeSpaces) {
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"plain", "Radio Jazz", "Radio Jazz"},
        {"Cyrillic and symbols stay", "Радио «Ретро» ♫ 101,7", "Радио «Ретро» ♫ 101,7"},
        {"right-to-left letters stay", "راديو سوا", "راديو سوا"},
        {"line breaks and tabs", "One\r\nTwo\tThree\u2028Four", "One  Two Three Four"},
        {"C0 controls and DEL",
         "Bell\x07 \x01"
         "Esc\x1B[0m\x7F",
         "Bell Esc[0m"},
        {"NUL", std::string("a\0b", 3), "ab"},
        {"C1 controls", "a\u0080b\u009Fc\u0085d", "abc d"},
        {"right-to-left override", "Radio \u202E321 MF", "Radio 321 MF"},
        {"embeddings, overrides and isolates",
         "\u202A1\u202B2\u202C3\u202D4\u2066"
         "5\u2067"
         "6\u2068"
         "7\u2069",
         "1234567"},
        {"invalid UTF-8",
         "a\xFF"
         "b",
         "a\uFFFDb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanOutsideName(c.in), c.out) << c.what;
}

// The limit counts characters, not bytes: three radio emoji are twelve bytes. The default limit is
// MaxStationNameLength, and the second argument replaces it. Dropped controls don't use up the
// limit, so 500 of them plus "name" with a limit of 4 still give "name".
TEST(OutsideName, LongNamesAreCutByCharactersNeverInsideOne) {
    EXPECT_EQ(CleanOutsideName(std::string(200000, 'x')), std::string(MaxStationNameLength, 'x'));
    // Two-byte letters and characters outside the basic plane count one each.
    std::string cyrillic, emoji;
    for (int i = 0; i < 300; ++i) {
        cyrillic += "Ж";
        emoji += "\U0001F4FB";
    }
    std::string expected;
    for (int i = 0; i < MaxStationNameLength; ++i)
        expected += "Ж";
    EXPECT_EQ(CleanOutsideName(cyrillic), expected);
    const std::string cut = CleanOutsideName(emoji, 3);
    EXPECT_EQ(cut, "\U0001F4FB\U0001F4FB\U0001F4FB");
    // Removed characters do not count towards the length.
    EXPECT_EQ(CleanOutsideName(std::string(500, '\x01') + "name", 4), "name");
}
