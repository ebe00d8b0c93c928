// Song recording of Ogg streams: the stream is read page by page; a link with another title than the
// one before ends the song at its first page and begins the next song there.
#include "songs/SongRecorder.h"

#include "decode/FormatHint.h"

namespace tembrik::audio::songs {

void SongRecorder::processOgg(Events& events) {
    std::size_t offset = 0;
    while (!stopped_) {
        OggPage page;
        const PageRead read = readOggPage(pending_, offset, page);
        if (read == PageRead::NeedMore)
            break;
        if (read == PageRead::Page) {
            takePage(offset, page, events);
            offset += page.length;
            continue;
        }
        // Lost sync: the bytes up to the next capture pattern stay with what they came in.
        const std::size_t next = pending_.find("OggS", offset + 1);
        if (next == std::string::npos) {
            const std::size_t keep = std::min<std::size_t>(3, pending_.size() - offset); // "Ogg" may end it
            passOver(offset, pending_.size() - offset - keep, events);
            offset = pending_.size() - keep;
            break;
        }
        passOver(offset, next - offset, events);
        offset = next;
    }
    if (stopped_) {
        pending_.clear();
        return;
    }
    pending_.erase(0, offset);
    pendingStart_ += offset;
}

void SongRecorder::takePage(std::size_t offset, const OggPage& page, Events& events) {
    const std::uint64_t at = pendingStart_ + offset;
    if (page.firstOfStream && !head_) {
        // A new link. Only the one the stream opens with (a server may put a few stray bytes before
        // it) is the song playing as we joined; any later one begins where its first page is.
        const bool joined = firstPosition_ == 0 && !pageSeen_;
        head_.emplace(LinkHead{at, joined, OggHeaderPackets(page.serial), {}});
    }
    pageSeen_ = true;
    if (!head_) {
        write(offset, page.length, events);
        return;
    }
    head_->pages.append(pending_, offset, page.length);
    head_->headers.add(page);
    if (head_->headers.complete() || head_->headers.overLimit())
        resolveLink(events);
}

void SongRecorder::passOver(std::size_t offset, std::size_t length, Events& events) {
    if (head_) {
        head_->pages.append(pending_, offset, length);
    } else {
        write(offset, length, events);
    }
}

// The link's title is known (or cannot be): cut there if it changed, then write what waited.
void SongRecorder::resolveLink(Events& events) {
    LinkHead head = std::move(*head_);
    head_.reset();
    std::string title; // a link whose comment header cannot be read is a song without a title
    std::string extension = ".ogg";
    if (head.headers.complete()) {
        const OggCodec codec = oggCodec(head.headers.identification());
        if (codec == OggCodec::Other) {
            failBecause("songs are cut from Vorbis and Opus in Ogg, not from this station's codec", events);
            return;
        }
        if (codec == OggCodec::Opus)
            extension = ".opus";
        if (auto credits = oggCommentCredits(codec, head.headers.comments())) {
            title = titleOf(decode::streamTitleTag(credits->artist, credits->title)).value_or("");
        }
    }
    // As with metadata blocks, a link repeating the title goes on the same song.
    const bool change = !head.joined && (!lastTitle_ || *lastTitle_ != title);
    lastTitle_ = title;
    if (change) {
        endSong(head.start, events);
        extension_ = extension;
        beginSong(title, events);
    }
    writeData(head.pages.data(), head.pages.size(), events);
}

} // namespace tembrik::audio::songs
