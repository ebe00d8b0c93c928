#include "PictureReadAhead.h"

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
    std::vector<std::pair<std::filesystem::path, std::promise<QImage>>> work;
    for (const std::string& name : names) {
        const std::filesystem::path file = dir / name;
        auto [entry, added] = entries_.try_emplace(file.string());
        if (!added)
            continue;
        std::promise<QImage> promise;
        entry->second.decoded = promise.get_future();
        work.emplace_back(file, std::move(promise));
    }
    thread_ = std::jthread([work = std::move(work)]() mutable {
        for (auto& [file, promise] : work)
            promise.set_value(ReadProgramPng(file)); // a missing file: null, as LoadProgramPicture says
    });
    running = this;
}

PictureReadAhead::~PictureReadAhead() {
    if (running == this)
        running = nullptr;
}

QImage PictureReadAhead::take(const std::filesystem::path& file) {
    const auto it = entries_.find(file.string());
    if (it == entries_.end())
        return {};
    Entry& entry = it->second;
    if (entry.decoded.valid())
        entry.image = entry.decoded.get();
    return entry.image;
}

PictureReadAhead* PictureReadAhead::current() {
    return running;
}

QImage TakeReadAheadPicture(const std::filesystem::path& file) {
    PictureReadAhead* readAhead = PictureReadAhead::current();
    return readAhead ? readAhead->take(file) : QImage();
}
