// The badge drawn for a station without a picture of its own.
#include "stations/StationBadge.h"

#include <QColor>
#include <QSet>

#include <gtest/gtest.h>

using tembrik::stations::BadgeLetters;
using tembrik::stations::BadgeSize;
using tembrik::stations::DrawStationBadge;

namespace {

// How many distinct colours a rectangle of the picture holds: a tile with letters has many.
int Colours(const QImage& image, const QRect& area) {
    QSet<QRgb> seen;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

} // namespace

TEST(StationBadge, BigLettersByTable) {
    struct Case {
        const char* name;
        const char* letters;
    } cases[] = {
        {"Radio Paradise", "RP"},
        {"KEXP 90.3 Seattle", "KEXP"},
        {"BBC Radio 1", "BBC"},
        {"jazz", "JAZZ"},
        {"Deutschlandfunk", "DEU"},
        {"Радио Рекорд", "РР"},
        {"one two three four five", "OTTF"},
        {"Jazz FM", "JF"},
        {"!!!", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BadgeLetters(QString::fromUtf8(c.name)), QString::fromUtf8(c.letters)) << c.name;
}

// A badge fills its whole size with an opaque tile (its rounded corners aside), carries drawn
// letters and caption, and is the same for the same name; names differ in colour or motif.
TEST(StationBadge, IsATileAtTheSizeAskedTheSameForTheSameName) {
    for (const QSize size : {BadgeSize, QSize(85, 82), QSize(176, 164)}) {
        const QImage badge = DrawStationBadge("Radio Paradise", size);
        ASSERT_EQ(badge.size(), size);
        EXPECT_EQ(qAlpha(badge.pixel(size.width() / 2, size.height() / 2)), 255);
        EXPECT_EQ(qAlpha(badge.pixel(size.width() / 2, 0)), 255);
        EXPECT_EQ(qAlpha(badge.pixel(0, 0)), 0) << "the corners are rounded off";
        // Letters in the upper part, the caption in the band: both add colours to a gradient.
        const int w = size.width(), h = size.height();
        EXPECT_GT(Colours(badge, QRect(w / 4, h / 4, w / 2, h / 4)), 20);
        EXPECT_GT(Colours(badge, QRect(w / 8, h * 80 / 100, w * 3 / 4, h / 10)), 8);
    }
    EXPECT_EQ(DrawStationBadge("Jazz FM"), DrawStationBadge("Jazz FM"));
    EXPECT_NE(DrawStationBadge("Jazz FM"), DrawStationBadge("Jazz FN"));
    const QImage nameless = DrawStationBadge("");
    EXPECT_EQ(nameless.size(), BadgeSize);
    EXPECT_EQ(qAlpha(nameless.pixel(44, 41)), 255);
}
