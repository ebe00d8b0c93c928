#include "stations/Logo.h"

#include "stations/StationStore.h"

#include "app/PlayerState.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tembrik::stations {

bool IsPictureExtension(const std::string& extension) {
    return extension == ".jpg" || extension == ".gif" || extension == ".png";
}

namespace {

// The picture's format by its first bytes. Named, it has Qt run that one reader: the built-in one
// for PNG, the one plugin for JPEG or GIF. Left to guess, Qt asks every image format plugin
// whether it reads the file, which loads them all into the process (libjpeg among them) even for
// a catalogue whose logos are all PNG.
QByteArray FormatOf(QIODevice& file) {
    const QByteArray head = file.peek(8);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    return {};
}

} // namespace

QImage DecodeLogoFile(const std::string& path, QSize size) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray format = FormatOf(file);
    QImageReader reader(&file, format);
    reader.setAutoTransform(false);
    if (format.isEmpty())
        reader.setDecideFormatFromContent(true); // any other picture Qt reads
    else
        reader.setAutoDetectImageFormat(false);
    // Decoding straight to the cell size keeps a thousand logos small; JPEG scales while decoding.
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage opaque(size, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter p(&opaque);
    p.drawImage(0, 0, image);
    p.end();
    return opaque;
}

std::string LogoPath(int station) {
    if (!IsStationNumber(station))
        return {};
    const std::string& extension = State().LogoExtensions[static_cast<std::size_t>(station)];
    if (!IsPictureExtension(extension))
        return {};
    return (StationsDir() / (std::to_string(station) + extension)).string();
}

QImage LoadLogo(int station, QSize size) {
    const std::string path = LogoPath(station);
    return path.empty() ? QImage() : DecodeLogoFile(path, size);
}

std::vector<QImage> LoadLogos(const std::vector<int>& stations, QSize size) {
    std::vector<QImage> pictures(stations.size());
    // Decoding dominates a rebuild, so the GUI thread hands it to a few workers and waits for them:
    // the rebuild stays synchronous. The workers only read LogoExtensions, which nobody writes
    // until they are joined, and each writes its own slots of `pictures`.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < stations.size(); i = next++)
            pictures[i] = LoadLogo(stations[i], size);
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min<std::size_t>(std::min(cores, 8u) - 1, stations.size() / 16);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (auto& t : threads)
        t.join();
    return pictures;
}

} // namespace tembrik::stations
