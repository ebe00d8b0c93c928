/*
 * Draws a badge seeded by its name. A hash of the name picks one of twelve palettes and one of
 * three motifs. Everything is drawn in fixed 88×82 units on a painter scaled to the requested
 * size. The layers go in order: a black tile, a gradient face, the motif and caption band clipped
 * to the face, the caption, the shadowed big letters, then gloss and a rim. BadgeLetters picks the
 * letters, and Fitted shrinks each font until its text fits.
 */
#include "stations/StationBadge.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cstdint>

namespace tembrik::stations {

namespace {

// Drawn in the starter logos' own units and scaled to the size asked for.
constexpr double W = 88;
constexpr double H = 82;
// The caption band runs from here to H - 1, 18 units tall.
constexpr double BandTop = 63;

// Colours are strings that QColor parses. top, middle and bottom are the face gradient's stops.
// letters also tints the Bars motif, band fills the caption band, and caption colours its text.
struct Palette {
    const char* top;
    const char* middle;
    const char* bottom;
    const char* letters;
    const char* band;
    const char* caption;
};

// The starter catalogue's colour sets (art/catalogue.py).
constexpr std::array<Palette, 12> Palettes = {{
    {"#ffb347", "#f2604b", "#7b2a6b", "#fff7e6", "#4a1640", "#ffffff"},
    {"#c6e86b", "#5aa83a", "#1f5a2a", "#ffffff", "#173f1e", "#ffffff"},
    {"#3a4f8f", "#17204a", "#070a1c", "#cfe3ff", "#05071a", "#ffffff"},
    {"#3fc1b0", "#17857d", "#0b4a4a", "#fff4c2", "#083636", "#ffffff"},
    {"#a8324a", "#6e1428", "#3a0714", "#f6d98a", "#2a040d", "#ffffff"},
    {"#6f8294", "#3d4b59", "#1d252e", "#ffffff", "#ff8a1f", "#1d252e"},
    {"#f3a6d0", "#b43c8c", "#5b1450", "#ffffff", "#3d0c36", "#ffffff"},
    {"#4a4a52", "#1e1e24", "#0a0a0d", "#ffc247", "#000000", "#ffffff"},
    {"#fffaf0", "#efe3c8", "#cdb98d", "#24305e", "#24305e", "#fdf6e3"},
    {"#4b7bff", "#2746c9", "#111f6b", "#ffffff", "#ff6f61", "#111f6b"},
    {"#b89cf0", "#6a45b8", "#2a1660", "#fdfbff", "#1d0e45", "#ffffff"},
    {"#1a2a33", "#0c1418", "#020405", "#5ff5ff", "#00c2d6", "#021014"},
}};

enum class Motif { Circles, Ripples, Bars };

// Depends only on the name's UTF-8 bytes, so a name gets the same palette and motif in every run.
std::uint32_t NameHash(const QString& name) {
    std::uint32_t h = 2166136261u; // FNV-1a
    for (const char c : name.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

QColor WithAlpha(const char* colour, int alpha) {
    QColor c(colour);
    c.setAlpha(alpha);
    return c;
}

// Fonts earlier in the list are preferred when installed. Fractional pixel sizes are truncated,
// and a size below 1 becomes 1.
QFont BadgeFont(double pixels) {
    QFont f;
    f.setFamilies({"TeX Gyre Adventor", "URW Gothic", "Century Gothic", "DejaVu Sans"});
    f.setBold(true);
    f.setPixelSize(std::max(1, static_cast<int>(pixels)));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// The largest font from `largest` down to `smallest` pixels in which `text` fits `width`.
QFont Fitted(const QString& text, double width, int largest, int smallest) {
    // Steps down one pixel at a time. At `smallest` the text is returned even if still too wide;
    // the caption is then elided, but the letters are drawn as they are. The widths are in badge
    // units, since the painter's scale enlarges the font and the box alike.
    int px = largest;
    while (px > smallest && QFontMetricsF(BadgeFont(px)).horizontalAdvance(text) > width)
        --px;
    return BadgeFont(px);
}

void DrawMotif(QPainter& p, Motif motif, const Palette& colours) {
    p.setPen(Qt::NoPen);
    switch (motif) {
    case Motif::Circles:
        // Three translucent white discs at fixed places, as centre x, centre y, radius and alpha.
        for (const auto& [x, y, r, a] :
             {std::array<int, 4>{18, 18, 16, 60}, {70, 16, 20, 50}, {56, 50, 14, 40}}) {
            p.setBrush(QColor(255, 255, 255, a));
            p.drawEllipse(QPointF(x, y), r, r);
        }
        break;
    case Motif::Ripples:
        p.setBrush(Qt::NoBrush);
        for (int k = 0; k < 7; ++k) {
            // Seven flattened rings around (44, 34), with radii 6 to 48 and alpha falling by 12
            // per ring from 90.
            const double r = 6 + k * 7;
            p.setPen(QPen(QColor(150, 190, 255, std::max(10, 90 - k * 12)), 0.8));
            p.drawEllipse(QPointF(44, 34), r, r * 0.55);
        }
        break;
    case Motif::Bars: {
        constexpr int Heights[] = {10, 18, 26, 14, 30, 22, 12, 20, 28, 16, 8};
        for (int i = 0; i < static_cast<int>(std::size(Heights)); ++i) {
            // Eleven bars, 7 units apart, all standing on y = 56. For example, i = 4 gives x 34,
            // height 30 and top 26.
            const QRectF bar(6 + i * 7.0, 56 - Heights[i], 4.5, Heights[i]);
            QLinearGradient g(bar.topLeft(), bar.bottomLeft());
            g.setColorAt(0, WithAlpha(colours.letters, 150));
            g.setColorAt(1, QColor(255, 255, 255, 30));
            p.setBrush(g);
            p.drawRoundedRect(bar, 1, 1);
        }
        break;
    }
    }
}

} // namespace

QString BadgeLetters(const QString& name) {
    // Splits on runs of anything not a letter or number. For example, "Radio KEXP Seattle" gives
    // "KEXP", "Jazz" gives "JAZZ", "Classical" gives "CLA" and "Radio One London" gives "ROL". A
    // name with no letters or digits gives empty letters.
    static const QRegularExpression Separators("[^\\p{L}\\p{N}]+");
    const QStringList words = name.split(Separators, Qt::SkipEmptyParts);
    for (const QString& w : words) {
        // A word counts as capitals when upper-casing leaves it unchanged, so letters that have no
        // case pass too. A word starting with a digit, such as "3FM", does not.
        if (w.size() >= 3 && w.size() <= 5 && w == w.toUpper() && w.front().isLetter())
            return w;
    }
    if (words.size() == 1)
        return words.front().left(words.front().size() <= 7 ? 7 : 3).toUpper();
    QString initials;
    for (const QString& w : words.mid(0, 4))
        initials += w.front().toUpper();
    return initials;
}

QImage DrawStationBadge(const QString& name, QSize size) {
    // Filled transparent so the corners outside the rounded tile stay see-through.
    QImage badge(size, QImage::Format_ARGB32_Premultiplied);
    badge.fill(Qt::transparent);
    const std::uint32_t hash = NameHash(name);
    // The palette uses the hash modulo 12 and the motif the quotient's remainder modulo 3, so the
    // two vary separately.
    const Palette& colours = Palettes[hash % Palettes.size()];
    const auto motif = static_cast<Motif>((hash / Palettes.size()) % 3);

    QPainter p(&badge);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The two scales differ when `size` has another aspect ratio than 88:82, which stretches the
    // badge. For example, 176×164 scales both by 2.
    p.scale(size.width() / W, size.height() / H);
    p.setPen(Qt::NoPen);

    // The black tile and the face inside it, lit from the top.
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(0, 0, W, H), 10, 10);
    // Inset by one unit, leaving a thin black border of the tile around the face.
    const QRectF faceRect(1, 1, W - 2, H - 2);
    QPainterPath face;
    face.addRoundedRect(faceRect, 9, 9);
    QLinearGradient light(faceRect.topLeft(), faceRect.bottomLeft());
    light.setColorAt(0, QColor(colours.top));
    light.setColorAt(0.5, QColor(colours.middle));
    light.setColorAt(1, QColor(colours.bottom));
    p.fillPath(face, light);

    // The clip is limited to the motif and band; the text and gloss drawn after restore are not
    // clipped.
    p.save();
    p.setClipPath(face);
    DrawMotif(p, motif, colours);
    // The caption band along the bottom, with a thin light edge.
    p.fillRect(QRectF(1, BandTop, W - 2, H - 1 - BandTop), WithAlpha(colours.band, 235));
    p.setPen(QPen(QColor(255, 255, 255, 70), 0.6));
    p.drawLine(QPointF(2, BandTop), QPointF(W - 2, BandTop));
    p.restore();

    // simplified() collapses runs of whitespace so the caption measures and elides as one line.
    // The font goes from 10 pixels down to 7, and whatever still overflows ends in an ellipsis.
    const QString caption = name.simplified().toUpper();
    const QFont captionFont = Fitted(caption, W - 12, 10, 7);
    p.setFont(captionFont);
    p.setPen(QColor(colours.caption));
    const QRectF band(6, BandTop, W - 12, H - 1 - BandTop);
    p.drawText(band, Qt::AlignCenter,
               QFontMetricsF(captionFont).elidedText(caption, Qt::ElideRight, band.width()));

    // The big letters with a soft shadow below them.
    const QString letters = BadgeLetters(name);
    p.setFont(Fitted(letters, W - 12, 34, 10));
    // A 48-unit box centred on y = 34, above the band. The two darker copies are offset 1.6 and 1
    // units down and drawn first, so they show only as a shadow below the letters.
    const QRectF lettersRect(6, 34 - 24, W - 12, 48);
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(lettersRect.translated(0, 1.6), Qt::AlignCenter, letters);
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(lettersRect.translated(0, 1), Qt::AlignCenter, letters);
    p.setPen(QColor(colours.letters));
    p.drawText(lettersRect, Qt::AlignCenter, letters);

    // Gloss over the top half and a thin light rim.
    const QRectF glossRect(3, 2, W - 6, 28);
    // Fades from translucent white at y = 2 to clear at y = 30.
    QLinearGradient gloss(glossRect.topLeft(), glossRect.bottomLeft());
    gloss.setColorAt(0, QColor(255, 255, 255, 80));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    QPainterPath glossPath;
    glossPath.addRoundedRect(glossRect, 8, 8);
    p.fillPath(glossPath, gloss);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 45), 1));
    p.drawRoundedRect(faceRect.adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
    // Painting must end before the image is returned.
    p.end();
    return badge;
}

} // namespace tembrik::stations
