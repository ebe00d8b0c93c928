#include "songs/SongRecorder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>

#include "Title.h"
#include "decode/FrameHeader.h"
#include "songs/Id3Tag.h"
#include "songs/SongName.h"

namespace tembrik::audio::songs {
namespace {

// More than the longest frame (an ADTS frame may be 8191 bytes): bytes kept while looking for sync.
constexpr std::size_t kSyncWindow = 8192 + 16;
// Header bytes needed to know a frame's length.
constexpr std::size_t kHeaderBytes = 7;
constexpr int kMaxNumber = 9999;

// Writes all of `data`; the errno of the failure, 0 when it was written.
int writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

// A new hidden file in `folder`, with the permissions the user's umask gives new files.
int openTemporary(const std::string& folder, std::string& path) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        std::string name = folder + "/.tembrik-song-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + ".part";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            path = std::move(name);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

} // namespace

std::shared_ptr<SongRecorder> SongRecorder::create(FrameKind kind, SongOptions options,
                                                   std::optional<std::string> currentTag,
                                                   std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(options.folder, ec);
    if (ec) {
        error = "cannot make " + options.folder + ": " + ec.message();
        return nullptr;
    }
    std::string probe;
    const int fd = openTemporary(options.folder, probe);
    if (fd < 0) {
        error = "cannot write in " + options.folder + ": " + std::strerror(errno);
        return nullptr;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    std::optional<std::string> currentTitle;
    if (currentTag)
        currentTitle = titleOf(*currentTag);
    return std::shared_ptr<SongRecorder>(new SongRecorder(kind, std::move(options), std::move(currentTitle)));
}

SongRecorder::SongRecorder(FrameKind kind, SongOptions options, std::optional<std::string> currentTitle)
    : kind_(kind), options_(std::move(options)), lastTitle_(std::move(currentTitle)) {
    extension_ = kind == FrameKind::Mpeg ? ".mp3" : kind == FrameKind::Adts ? ".aac" : ".ogg";
}

SongRecorder::~SongRecorder() {
    close();
}

std::optional<std::string> SongRecorder::titleOf(const std::string& tag) {
    auto title = play::cutTitle(tag);
    if (!title)
        return std::nullopt;
    return play::toUtf8(*title);
}

void SongRecorder::bytes(const char* data, std::size_t length, std::uint64_t position) {
    Events events;
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || ended_ || length == 0)
            return;
        if (!firstPosition_)
            firstPosition_ = position;
        if (pending_.empty()) {
            pendingStart_ = position;
        } else if (pendingStart_ + pending_.size() != position) {
            // Never expected: bytes missing between calls. The song they belong to is not whole.
            discardUnheard();
            pending_.clear();
            pendingStart_ = position;
            synced_ = false;
        }
        pending_.append(data, length);
        if (kind_ == FrameKind::Ogg) {
            processOgg(events);
        } else {
            process(events);
        }
    }
    report(events);
}

void SongRecorder::titleArrived(const std::string& tag, std::uint64_t byte) {
    std::lock_guard lock(mutex_);
    if (stopped_ || ended_ || kind_ == FrameKind::Ogg)
        return;
    auto title = titleOf(tag);
    if (!title)
        return;
    const bool change = lastTitle_ && *lastTitle_ != *title; // a block repeating the title changes nothing
    lastTitle_ = *title;
    if (change)
        cuts_.push_back({byte, *title});
}

void SongRecorder::downloadEnded() {
    Events events;
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || ended_)
            return;
        ended_ = true;
        // A title that arrived before the end completes the song before it, up to the title's byte.
        if (!cuts_.empty() && cuts_.front().byte <= pendingStart_ + pending_.size()) {
            const auto before = static_cast<std::size_t>(
                cuts_.front().byte > pendingStart_ ? cuts_.front().byte - pendingStart_ : 0);
            write(0, before, events);
            endSong(cuts_.front().byte, events);
        }
        cuts_.clear();
        pending_.clear();
        head_.reset();  // a link whose title never came: whether it began a new song is not known
        if (fd_ >= 0) { // the song the drop cut
            ::close(fd_);
            ::unlink(temporary_.c_str());
            fd_ = -1;
        }
        keepHeard(events);
    }
    report(events);
}

void SongRecorder::heard(std::uint64_t byte) {
    Events events;
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        heard_ = std::max(heard_, byte);
        keepHeard(events);
    }
    report(events);
}

void SongRecorder::abandon() {
    std::lock_guard lock(mutex_);
    discardUnheard();
}

void SongRecorder::close() {
    std::lock_guard lock(mutex_);
    discardUnheard();
    stopped_ = true;
    pending_.clear();
    cuts_.clear();
    head_.reset();
}

// Writes whole frames to the song they start in, cutting before the first frame at or after each
// title's byte. Bytes between frames (lost sync) go to the song being written.
void SongRecorder::process(Events& events) {
    std::size_t offset = 0;
    while (!stopped_) {
        if (!synced_) {
            bool needMore = false;
            const std::size_t found = findSync(offset, needMore);
            if (found == std::string::npos) {
                const std::size_t keep =
                    needMore ? pending_.size() - offset : std::min(pending_.size() - offset, kSyncWindow);
                write(offset, pending_.size() - offset - keep, events);
                offset = pending_.size() - keep;
                break;
            }
            write(offset, found - offset, events);
            offset = found;
            synced_ = true;
        }
        if (pending_.size() - offset < kHeaderBytes)
            break;
        const std::size_t length = frameLength(offset);
        if (length == 0) {
            synced_ = false;
            continue;
        }
        cutBefore(pendingStart_ + offset, events);
        if (offset + length > pending_.size())
            break;
        write(offset, length, events);
        offset += length;
    }
    if (stopped_) {
        pending_.clear();
        return;
    }
    pending_.erase(0, offset);
    pendingStart_ += offset;
}

std::size_t SongRecorder::frameLength(std::size_t offset) const {
    const std::string_view b(pending_);
    return kind_ == FrameKind::Mpeg ? decode::mpegFrameLength(b, offset) : decode::adtsFrameLength(b, offset);
}

// The first frame header from `from` on that another header of the same stream follows; npos when
// there is none yet (needMore: one may be confirmed by bytes still to come, from the candidate on).
std::size_t SongRecorder::findSync(std::size_t from, bool& needMore) const {
    const std::string_view b(pending_);
    for (std::size_t i = from; i + kHeaderBytes <= b.size(); ++i) {
        if (static_cast<unsigned char>(b[i]) != 0xFF)
            continue;
        const std::size_t length = frameLength(i);
        if (length == 0)
            continue;
        const std::size_t next = i + length;
        if (next + kHeaderBytes > b.size()) {
            needMore = true;
            return std::string::npos;
        }
        const bool same = kind_ == FrameKind::Mpeg
                              ? decode::mpegFrameLength(b, next) != 0 && decode::sameMpegStream(b, i, next)
                              : decode::adtsFrameLength(b, next) != 0 && decode::sameAdtsStream(b, i, next);
        if (same) {
            needMore = false;
            return i;
        }
    }
    needMore = false;
    return std::string::npos;
}

void SongRecorder::cutBefore(std::uint64_t position, Events& events) {
    while (!stopped_ && !cuts_.empty() && cuts_.front().byte <= position) {
        const Cut cut = std::move(cuts_.front());
        cuts_.pop_front();
        endSong(cut.byte, events);
        beginSong(cut.title, events);
    }
}

void SongRecorder::beginSong(const std::string& title, Events& events) {
    if (title.empty())
        return; // no title, no song to name: an announcement or a pause between songs
    const int fd = openTemporary(options_.folder, temporary_);
    if (fd < 0) {
        fail("cannot write in " + options_.folder, errno, events);
        return;
    }
    fd_ = fd;
    title_ = title;
    if (kind_ != FrameKind::Ogg) { // an Ogg link names its title in its own comment header
        const std::string tag = id3v2Tag(title);
        writeData(tag.data(), tag.size(), events);
    }
}

void SongRecorder::endSong(std::uint64_t end, Events& events) {
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        fail("cannot write " + temporary_, error, events);
        return;
    }
    finished_.push_back({temporary_, title_, extension_, end});
    keepHeard(events);
}

void SongRecorder::write(std::size_t offset, std::size_t length, Events& events) {
    writeData(pending_.data() + offset, length, events);
}

void SongRecorder::writeData(const char* data, std::size_t length, Events& events) {
    if (fd_ < 0 || length == 0)
        return;
    if (const int error = writeAll(fd_, data, length))
        fail("cannot write " + temporary_, error, events);
}

void SongRecorder::keepHeard(Events& events) {
    while (!stopped_ && !finished_.empty() && finished_.front().end <= heard_) {
        const Finished song = std::move(finished_.front());
        finished_.pop_front();
        if (auto path = keep(song, events))
            events.kept.push_back(std::move(*path));
    }
}

// Renames the song's temporary file to the first free name its title gives; nullopt on failure.
std::optional<std::string> SongRecorder::keep(const Finished& song, Events& events) {
    const std::string stem = songFileStem(song.title);
    for (int n = 1; n <= kMaxNumber; ++n) {
        const std::string path = options_.folder + "/" + numberedName(stem, n, song.extension);
        if (::renameat2(AT_FDCWD, song.temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return path;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            break;
        // A file system without RENAME_NOREPLACE: look first (nothing else names songs in this folder).
        if (::access(path.c_str(), F_OK) == 0)
            continue;
        if (::rename(song.temporary.c_str(), path.c_str()) == 0)
            return path;
        break;
    }
    const int error = errno;
    ::unlink(song.temporary.c_str());
    fail("cannot keep " + stem + song.extension, error, events);
    return std::nullopt;
}

void SongRecorder::discardUnheard() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
        fd_ = -1;
    }
    for (const auto& song : finished_)
        ::unlink(song.temporary.c_str());
    finished_.clear();
}

void SongRecorder::fail(const std::string& what, int error, Events& events) {
    failBecause(what + ": " + std::strerror(error), events);
}

void SongRecorder::failBecause(std::string reason, Events& events) {
    if (stopped_)
        return;
    discardUnheard();
    stopped_ = true;
    events.failure = std::move(reason);
}

void SongRecorder::report(const Events& events) const {
    if (options_.kept) {
        for (const auto& path : events.kept)
            options_.kept(path);
    }
    if (events.failure && options_.failed)
        options_.failed(*events.failure);
}

} // namespace tembrik::audio::songs
