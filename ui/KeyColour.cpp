#include "KeyColour.h"

#include <QRect>

#include <vector>

namespace {

// Opaque lime as 32-bit RGB and ARGB pixels hold it.
constexpr QRgb KeyColour = 0xff00ff00;

// The picture in a format whose pixels compare with KeyColour: the program's backgrounds are
// decoded as RGB32 and its icons as ARGB32, which need no conversion.
QImage Comparable(const QImage& picture) {
    if (picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32)
        return picture;
    return picture.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

QRegion KeyColourShape(const QImage& picture) {
    const QImage image = Comparable(picture);
    // Each row's runs of pixels that are not lime; rows with the same runs as the row above widen
    // that band instead of starting one. The rectangles come out banded as QRegion keeps them
    // (sorted by top, then left; the bands' rectangles neither overlap nor touch), so the region is
    // made from them at once rather than by a union per rectangle.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> runs, bandRuns;
    int bandTop = 0;
    const auto closeBand = [&](int bottom) {
        for (const auto& [left, right] : bandRuns)
            rects.emplace_back(QPoint(left, bandTop), QPoint(right, bottom));
    };
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        runs.clear();
        for (int x = 0; x < image.width();) {
            while (x < image.width() && row[x] == KeyColour)
                ++x;
            const int left = x;
            while (x < image.width() && row[x] != KeyColour)
                ++x;
            if (x > left)
                runs.emplace_back(left, x - 1);
        }
        if (y == 0 || runs != bandRuns) {
            closeBand(y - 1);
            bandRuns = runs;
            bandTop = y;
        }
    }
    closeBand(image.height() - 1);
    QRegion shape;
    if (!rects.empty())
        shape.setRects(rects.data(), static_cast<int>(rects.size()));
    return shape;
}

QImage KeyColourTransparent(const QImage& picture) {
    const QImage source = Comparable(picture);
    QImage keyed = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            if (in[x] == KeyColour)
                out[x] = 0;
    }
    return keyed;
}
