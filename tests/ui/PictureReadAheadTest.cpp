// The pictures decoded ahead at start are the ones loading a program picture gives, and the main
// window is the same whether they were decoded ahead or not.
#include "ProgramDirFixture.h"

#include "tembrik/platform/Errors.h"
#include "ui/KeyColour.h"
#include "ui/MainWindow.h"
#include "ui/PictureReadAhead.h"
#include "ui/SkinnedWindow.h"
#include "ui/widgets/ImageControl.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <optional>

namespace {

QImage ReadWithQt(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// What LoadProgramPicture gives for the file, or nothing when it raises FileError.
std::optional<QImage> Loaded(const std::string& name) {
    try {
        return LoadProgramPicture(QString::fromStdString(name)).toImage();
    } catch (const tembrik::platform::FileError&) {
        return std::nullopt;
    }
}

} // namespace

TEST(PictureReadAhead, TheMainWindowsPicturesAreDecodedAheadAsQtReadsThem) {
    const std::filesystem::path dir = TEMBRIK_DATA_DIR;
    const std::vector<std::string> names = MainWindow::picturesBeforeShow();
    PictureReadAhead readAhead(dir, names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ReadAheadPicture ahead = readAhead.take(dir / name);
        const QImage qt = ReadWithQt(dir / name);
        ASSERT_FALSE(qt.isNull());
        EXPECT_EQ(ahead.image.format(), qt.format());
        EXPECT_TRUE(ahead.image == qt);
        EXPECT_EQ(ahead.shape, KeyColourShape(qt));
        EXPECT_TRUE(readAhead.take(dir / name).image == ahead.image) << "a second take";
    }
}

TEST(PictureReadAhead, LoadingAProgramPictureTakesTheDecodedOne) {
    ProgramDirFixture dir("read-ahead-load");
    const std::optional<QImage> byQt = Loaded("main-background.png");
    const std::optional<QImage> closeByQt = Loaded("close.png");
    ASSERT_TRUE(byQt && closeByQt);
    {
        PictureReadAhead readAhead(dir.path(), {"main-background.png", "missing.png"});
        ASSERT_EQ(PictureReadAhead::current(), &readAhead);
        // Once decoded, the picture comes from the read-ahead even when the file has changed since.
        ASSERT_FALSE(readAhead.take(dir.path() / "main-background.png").image.isNull());
        std::filesystem::copy_file(dir.path() / "close.png", dir.path() / "main-background.png",
                                   std::filesystem::copy_options::overwrite_existing);
        const std::optional<QImage> ahead = Loaded("main-background.png");
        ASSERT_TRUE(ahead);
        EXPECT_TRUE(*ahead == *byQt);
        // A picture that was not read ahead is decoded when it is loaded; a missing one is still missing.
        EXPECT_TRUE(readAhead.take(dir.path() / "close.png").image.isNull());
        EXPECT_TRUE(readAhead.take(dir.path() / "missing.png").image.isNull());
        EXPECT_FALSE(Loaded("missing.png").has_value());
    }
    EXPECT_EQ(PictureReadAhead::current(), nullptr);
    const std::optional<QImage> afterwards = Loaded("main-background.png");
    ASSERT_TRUE(afterwards);
    EXPECT_TRUE(*afterwards == *closeByQt);
}

TEST(PictureReadAhead, TheMainWindowHasItsBackgroundAndShapeEitherWay) {
    ProgramDirFixture dir("read-ahead-window");
    QImage plainPicture;
    QRegion plainShape;
    {
        MainWindow plain;
        plainPicture = plain.background->picture().toImage();
        plainShape = plain.mask();
    }
    ASSERT_FALSE(plainPicture.isNull());
    ASSERT_FALSE(plainShape.isEmpty());
    PictureReadAhead readAhead(dir.path(), MainWindow::picturesBeforeShow());
    MainWindow ahead;
    EXPECT_TRUE(ahead.background->picture().toImage() == plainPicture);
    EXPECT_EQ(ahead.mask(), plainShape);
}
