/*
 * Tests LoadLogo and LoadLogos, which find a station's picture in the stations directory by its
 * number and the extension in State().LogoExtensions. They return a QImage at the requested cell
 * size with no alpha channel, or a null image. Each case writes the file through the fixture and
 * sets the extension entry itself before loading. The checks cover scaling, a GIF's first frame,
 * transparency flattened onto white, content winning over the file name, refusals, which image
 * plugins get mapped, and batch decoding matching one-by-one decoding.
 */
#include "StationFixture.h"

#include "stations/Logo.h"

#include "app/PlayerState.h"

#include <QColor>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

using namespace tembrik::stations;

namespace {

class LogoTest : public StationFixture {
protected:
    // The cell is 88×82, so (44, 41) below is its centre pixel.
    const QSize cell{88, 82};
};

// The image format plugins mapped into this process, by file name.
std::set<std::string> LoadedImagePlugins() {
    // This is Linux-specific. Each mapping line containing "/imageformats/" contributes the text
    // after it (14 is that prefix's length), which is the plugin's file name; the set collapses
    // repeated mappings of one library.
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> plugins;
    for (std::string line; std::getline(maps, line);)
        if (const auto at = line.find("/imageformats/"); at != std::string::npos)
            plugins.insert(line.substr(at + 14));
    return plugins;
}

} // namespace

// Colours are allowed a difference of 6 per channel, since JPEG is lossy and scaling blends
// neighbouring pixels. The 40×30 JPEG must come back at 88×82 just like the larger ones.
TEST_F(LogoTest, DecodesEachPictureTypeStraightToTheCellSize) {
    const struct {
        const char* format;
        const char* extension;
        QSize size;
        QColor colour;
    } cases[] = {
        {"JPEG", ".jpg", {600, 400}, QColor(200, 30, 30)},
        {"JPEG", ".jpg", {40, 30}, QColor(30, 30, 200)}, // smaller than the cell: stretched
        {"PNG", ".png", {300, 300}, QColor(20, 160, 60)},
    };
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.size.width()));
        putLogo(std::to_string(n) + c.extension, c.format, c.colour, c.size);
        // n is 1, 2 and 3, so each case has its own file and its own entry.
        State().LogoExtensions[static_cast<std::size_t>(n)] = c.extension;
        const QImage logo = LoadLogo(n, cell);
        ASSERT_FALSE(logo.isNull());
        EXPECT_EQ(logo.size(), cell);
        EXPECT_FALSE(logo.hasAlphaChannel());
        const QColor centre = logo.pixelColor(44, 41);
        EXPECT_NEAR(centre.red(), c.colour.red(), 6);
        EXPECT_NEAR(centre.green(), c.colour.green(), 6);
        EXPECT_NEAR(centre.blue(), c.colour.blue(), 6);
    }
}

TEST_F(LogoTest, GifGivesItsFirstFrameOnItsWholeCanvasWithoutTransparency) {
    put(stations() / "3.gif", TwoFrameGif({4, 2}, {2, 2}, QColor(255, 0, 0), QColor(0, 0, 255)));
    State().LogoExtensions[3] = ".gif";
    // The requested size equals the GIF canvas, so there is no scaling; the blue second frame must
    // not show.
    const QImage logo = LoadLogo(3, {4, 2});
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(4, 2));
    EXPECT_FALSE(logo.hasAlphaChannel());
    EXPECT_EQ(logo.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(logo.pixelColor(1, 1), QColor(255, 0, 0));
    // Outside the frame the canvas is transparent in the file and white in the picture.
    EXPECT_EQ(logo.pixelColor(3, 1), QColor(255, 255, 255));
}

TEST_F(LogoTest, NoPictureForOtherExtensionsMissingOrBrokenFilesAndOtherNumbers) {
    putLogo("1.png", "PNG", Qt::red);
    putLogo("2.png", "PNG", Qt::red);
    put(stations() / "3.jpg", "\xFF\xD8 not really a JPEG");
    put(stations() / "4.txt", "");
    const struct {
        const char* name;
        int station;
        const char* extension;
    } cases[] = {
        {"entry .txt", 4, ".txt"},
        {"empty entry", 2, ""},
        {"upper-case extension is none of the three", 1, ".PNG"},
        {"missing file", 5, ".png"},
        {"broken file", 3, ".jpg"},
        {"station 0", 0, ".png"},
        {"station 1001", 1001, ".png"},
        {"negative station", -1, ".png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only 0 through MaxStations have an entry to set. For 1001 and -1, LoadLogo must still
        // return a null image without any entry being written.
        if (c.station >= 0 && c.station <= MaxStations)
            State().LogoExtensions[static_cast<std::size_t>(c.station)] = c.extension;
        EXPECT_TRUE(LoadLogo(c.station, cell).isNull());
    }
}

TEST_F(LogoTest, ContentDecidesOverTheFileName) {
    // PNG bytes under a .jpg name must still decode to the PNG's colour.
    putLogo("6.jpg", "PNG", QColor(10, 20, 250));
    State().LogoExtensions[6] = ".jpg";
    const QImage logo = LoadLogo(6, cell);
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.pixelColor(10, 10), QColor(10, 20, 250));
}

// Each test runs in a process of its own, so the plugins seen are this test's alone. The fixtures are bytes
// put in place: writing a picture with Qt would load every plugin itself.
TEST_F(LogoTest, ALogoLoadsOnlyTheReaderOfItsOwnFormat) {
    // The shipped starter logo is copied as raw bytes, so no Qt writer runs in this process.
    std::ifstream starter(std::string(TEMBRIK_DATA_DIR) + "/Stations/1.png", std::ios::binary);
    put(stations() / "1.png", std::string(std::istreambuf_iterator<char>(starter), {}));
    State().LogoExtensions[1] = ".png";
    put(stations() / "2.png", TwoFrameGif({4, 2}, {2, 2}, QColor(255, 0, 0), QColor(0, 0, 255)));
    State().LogoExtensions[2] = ".png"; // named after another format: the content decides
    ASSERT_FALSE(LoadLogo(1, cell).isNull());
    // An empty set after decoding a PNG means no plugin was mapped for it.
    EXPECT_EQ(LoadedImagePlugins(), std::set<std::string>{}); // Qt's own PNG reader
    ASSERT_FALSE(LoadLogo(2, cell).isNull());
    // GIF content under a .png name maps only the GIF plugin.
    EXPECT_EQ(LoadedImagePlugins(), std::set<std::string>{"libqgif.so"});
}

// Fully transparent pixels come out white, while the one opaque black pixel stays black.
TEST_F(LogoTest, TransparentPngBecomesOpaqueOnWhite) {
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(0, 0, QColor(0, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString((stations() / "7.png").string()), "PNG"));
    State().LogoExtensions[7] = ".png";
    const QImage logo = LoadLogo(7, {10, 10});
    EXPECT_FALSE(logo.hasAlphaChannel());
    EXPECT_EQ(logo.pixelColor(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(logo.pixelColor(9, 9), QColor(255, 255, 255));
}

TEST_F(LogoTest, BatchDecodingGivesTheSamePicturesInTheSameOrder) {
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    std::vector<int> stations;
    for (int n = 1; n <= 80; ++n) {
        // Every ninth station (9, 18, …, 72) gets no file. Odd numbers get PNGs and even numbers
        // JPEGs, with colours cycling by n % 4.
        const bool none = n % 9 == 0;
        if (!none) {
            putLogo(std::to_string(n) + (n % 2 ? ".png" : ".jpg"), n % 2 ? "PNG" : "JPEG", colours[n % 4],
                    {120, 90});
            State().LogoExtensions[static_cast<std::size_t>(n)] = n % 2 ? ".png" : ".jpg";
        }
        stations.push_back(n);
    }
    // Station 0 is appended last, so the batch also has to handle a number with no file.
    stations.push_back(0);
    const std::vector<QImage> batch = LoadLogos(stations, cell);
    ASSERT_EQ(batch.size(), stations.size());
    for (std::size_t i = 0; i < stations.size(); ++i)
        EXPECT_EQ(batch[i], LoadLogo(stations[i], cell)) << "station " << stations[i];
    // Index 8 is station 9, which has no picture; index 0 is station 1, a PNG.
    EXPECT_TRUE(batch[8].isNull());
    EXPECT_FALSE(batch[0].isNull());
}

TEST(PictureExtension, OnlyTheThreeLowerCaseOnes) {
    // Only the exact lower-case forms with a leading dot pass; ".jpeg", ".JPG" and "jpg" do not.
    for (const char* e : {".jpg", ".gif", ".png"})
        EXPECT_TRUE(IsPictureExtension(e)) << e;
    for (const char* e : {".txt", "", ".jpeg", ".JPG", "jpg", ".bmp"})
        EXPECT_FALSE(IsPictureExtension(e)) << e;
}
