#include "PictureReadAhead.h"

#include "KeyColour.h"

#include <QImageReader>
#include <QString>

#include <utility>

namespace {

// Set and cleared on the GUI thread, which alone reads it.
PictureReadAhead* running = nullptr;

} // namespace

QImage ReadProgramPng(const std::filesystem::path& file) {
    // Naming the format alone would still have Qt ask every image plugin (GIF, ICO, JPEG with
    // libjpeg) whether it reads "png", loading each into the process; without the guessing, only the
    // built-in PNG reader runs.
    QImageReader reader(QString::fromStdString(file.string()), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

PictureReadAhead::PictureReadAhead(const std::filesystem::path& dir, const std::vector<std::string>& names) {
    std::vector<std::pair<std::filesystem::path, std::promise<ReadAheadPicture>>> work;
    for (const std::string& name : names) {
        const std::filesystem::path file = dir / name;
        auto [entry, added] = entries_.try_emplace(file.string());
        if (!added)
            continue;
        std::promise<ReadAheadPicture> promise;
        entry->second.decoded = promise.get_future();
        work.emplace_back(file, std::move(promise));
    }
    thread_ = std::jthread([work = std::move(work)]() mutable {
        for (auto& [file, promise] : work) {
            QImage image = ReadProgramPng(file); // a missing file: null, as LoadProgramPicture says
            QRegion shape = KeyColourShape(image);
            promise.set_value({std::move(image), std::move(shape)});
        }
    });
    running = this;
}

PictureReadAhead::~PictureReadAhead() {
    if (running == this)
        running = nullptr;
}

ReadAheadPicture PictureReadAhead::take(const std::filesystem::path& file) {
    const auto it = entries_.find(file.string());
    if (it == entries_.end())
        return {};
    Entry& entry = it->second;
    if (entry.decoded.valid())
        entry.picture = entry.decoded.get();
    return entry.picture;
}

PictureReadAhead* PictureReadAhead::current() {
    return running;
}

ReadAheadPicture TakeReadAheadPicture(const std::filesystem::path& file) {
    PictureReadAhead* readAhead = PictureReadAhead::current();
    return readAhead ? readAhead->take(file) : ReadAheadPicture();
}
