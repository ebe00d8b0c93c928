// A window's shape and see-through picture are cut from its background's pure-lime pixels without
// Qt's pixmap masks (which must run on the GUI thread, and took it several milliseconds at start):
// the result must be the one those masks give, for the program's own backgrounds and for shapes
// they do not have.
#include "ui/KeyColour.h"

#include <QBitmap>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The key colour: opaque pure green. Under Qt::MaskInColor, Qt's masks make exactly these pixels
// transparent, so they fall outside the shape.
const QColor Lime(0, 255, 0);

// This is the reference shape. The bitmap from createMaskFromColor is turned into a region of its
// set pixels, so it covers everything that is not lime.
QRegion ShapeByQt(const QImage& picture) {
    return QRegion(QPixmap::fromImage(picture).createMaskFromColor(Lime, Qt::MaskInColor));
}

QImage KeyedByQt(const QImage& picture) {
    QPixmap keyed = QPixmap::fromImage(picture);
    keyed.setMask(keyed.createMaskFromColor(Lime, Qt::MaskInColor));
    return keyed.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture starts as all key colour, so whatever `draw` leaves unpainted is cut out of the
// shape. The format is chosen per case so that RGB32, ARGB32, premultiplied and 24-bit pixels are
// all read.
QImage Drawn(QSize size, QImage::Format format, const std::function<void(QPainter&)>& draw) {
    QImage image(size, format);
    image.fill(Lime);
    QPainter p(&image);
    draw(p);
    return image;
}

void ExpectAsQt(const QImage& picture) {
    const QRegion shape = KeyColourShape(picture);
    const QRegion byQt = ShapeByQt(picture);
    // The XOR of the two regions holds the pixels that are in exactly one of them. It is empty
    // only when both regions cover the same pixels, and its rectangle count hints at how far apart
    // they are.
    EXPECT_TRUE((shape ^ byQt).isEmpty())
        << "pixels in one shape only: " << (shape ^ byQt).rectCount() << " rectangles";
    EXPECT_EQ(shape.boundingRect(), byQt.boundingRect());
    // The see-through picture must match Qt's pixel for pixel, not just in shape.
    EXPECT_TRUE(KeyColourTransparent(picture) == KeyedByQt(picture));
}

} // namespace

TEST(KeyColour, TheProgramsBackgroundsAreCutAsQtsMasksCutThem) {
    for (const char* name : {"main-background.png", "options-background.png", "editor-background.png",
                             "about-background.png", "update-background.png", "find-background.png"}) {
        SCOPED_TRACE(name);
        // The format is given as "png" rather than guessed from the file's contents.
        const QImage picture = QImageReader(QStringLiteral(TEMBRIK_DATA_DIR "/") + name, "png").read();
        // Inside the loop an ASSERT ends the whole test, so the backgrounds after a missing one
        // are not checked.
        ASSERT_FALSE(picture.isNull());
        ExpectAsQt(picture);
    }
}

TEST(KeyColour, ShapesWithHolesRunsAndTranslucencyAreCutAsQtsMasksCutThem) {
    const struct {
        const char* what;
        QImage picture;
    } cases[] = {
        {"a ring: a hole, two runs on the middle rows", Drawn({40, 30}, QImage::Format_RGB32,
                                                              [](QPainter& p) {
                                                                  // The black block covers x 5–34 and y 5–24. The lime
                                                                  // hole at (15,10) of 10×8 splits rows 10–17 into two
                                                                  // runs, x 5–14 and x 25–34.
                                                                  p.fillRect(5, 5, 30, 20, Qt::black);
                                                                  p.fillRect(15, 10, 10, 8, Lime);
                                                              })},
        {"rounded corners drawn with antialiasing (near-lime edge pixels are not key colour)",
         Drawn({33, 21}, QImage::Format_RGB32,
               [](QPainter& p) {
                   // Antialiasing blends the edge pixels towards lime. Since they are not exactly
                   // the key colour, they must stay inside the shape.
                   p.setRenderHint(QPainter::Antialiasing);
                   p.setBrush(Qt::darkGray);
                   p.drawRoundedRect(QRectF(1.5, 1.5, 30, 18), 7, 7);
               })},
        {"separate islands, the last row and column reaching the edge",
         Drawn({20, 20}, QImage::Format_RGB32,
               [](QPainter& p) {
                   // The red block starts at (0,0), and the white 5×5 block at (15,15) ends at x
                   // 19 and y 19, the last column and row of the 20×20 picture.
                   p.fillRect(0, 0, 3, 3, Qt::red);
                   p.fillRect(8, 2, 4, 9, Qt::blue);
                   p.fillRect(15, 15, 5, 5, Qt::white);
               })},
        {"all key colour", Drawn({8, 8}, QImage::Format_RGB32, [](QPainter&) {})},
        {"no key colour",
         Drawn({8, 8}, QImage::Format_RGB32, [](QPainter& p) { p.fillRect(0, 0, 8, 8, Qt::gray); })},
        {"one pixel",
         Drawn({1, 1}, QImage::Format_RGB32, [](QPainter& p) { p.fillRect(0, 0, 1, 1, Qt::gray); })},
        {"an icon with alpha: translucent lime is not the key colour",
         Drawn({16, 16}, QImage::Format_ARGB32,
               [](QPainter& p) {
                   // The Source mode writes each colour with its own alpha instead of blending it
                   // over the lime fill, so the translucent pixels keep their alpha.
                   p.setCompositionMode(QPainter::CompositionMode_Source);
                   // Half-transparent lime has the key colour's RGB values but not its opacity, so
                   // it stays in the shape.
                   p.fillRect(2, 2, 6, 6, QColor(0, 255, 0, 128));
                   p.fillRect(9, 9, 5, 5, QColor(200, 10, 10, 60));
                   p.fillRect(0, 12, 4, 4, Qt::transparent);
               })},
        {"a premultiplied picture", Drawn({12, 10}, QImage::Format_ARGB32_Premultiplied,
                                          [](QPainter& p) { p.fillRect(3, 2, 5, 5, QColor(20, 40, 60)); })},
        {"a 24-bit picture", Drawn({12, 10}, QImage::Format_RGB888,
                                   [](QPainter& p) { p.fillRect(1, 4, 9, 3, QColor(0, 254, 0)); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectAsQt(c.picture);
    }
    // A null picture gives an empty shape and a null see-through picture.
    EXPECT_TRUE(KeyColourShape(QImage()).isEmpty());
    EXPECT_TRUE(KeyColourTransparent(QImage()).isNull());
}
