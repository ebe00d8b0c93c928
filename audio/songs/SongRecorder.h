// Song recording: a stream's own bytes cut into one file per song where its title changes, without
// decoding or re-encoding.
//
// MP3 and AAC:
// The engine feeds it. The download thread gives the stream's bytes (metadata removed) and each title
// at the stream byte where it arrived, in stream order (a title comes after the bytes before it and
// before those after it). A song's file begins at the first frame that starts at or after its title's
// byte, with an ID3v2 tag naming it, and ends where the next title begins. The event thread says when
// a title's byte has been heard: only then is the song before it complete for the listener, and its
// temporary file is renamed to its title. So only songs heard from start to end are kept: the song
// joined in the middle never gets a file, and the one cut by stop, a drop or the stream's end is removed.
//
// Ogg (Vorbis, Opus): the stream names its songs itself. Each song is a link of a chain, a logical
// stream of its own whose comment header holds the title; a song's file is its link, from the first
// page on, ending where a link with another title begins. Metadata blocks play no part. The event
// thread's `heard` gives a stream byte within the new link once its title is heard.
//
// Every member may be called from any thread; the recorder's own mutex guards its state, and the
// callbacks of SongOptions are called after it is released.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "songs/OggPages.h"
#include "tembrik/audio/Engine.h"

namespace tembrik::audio::songs {

enum class FrameKind {
    Mpeg, // MPEG audio (MP3): files ".mp3"
    Adts, // AAC in ADTS frames: files ".aac"
    Ogg,  // Vorbis or Opus in Ogg pages: files ".ogg" or ".opus"
};

class SongRecorder {
public:
    // Makes the folder (and its parents) if missing and checks that a file can be written there.
    // `currentTag`: the stream's latest title tag (heard or still on its way), if any; the first
    // title after a stream without one names the song joined, and is no change.
    // nullptr with `error` saying why.
    static std::shared_ptr<SongRecorder> create(FrameKind kind, SongOptions options,
                                                std::optional<std::string> currentTag, std::string& error);
    ~SongRecorder();
    SongRecorder(const SongRecorder&) = delete;
    SongRecorder& operator=(const SongRecorder&) = delete;

    // Download thread: the stream's bytes from stream byte `position` on.
    void bytes(const char* data, std::size_t length, std::uint64_t position);
    // Download thread: a title tag whose audio starts at stream byte `byte` (passed over for Ogg).
    void titleArrived(const std::string& tag, std::uint64_t byte);
    // Download thread: the download ended; the song then in progress is cut.
    void downloadEnded();
    // Event thread: the title at stream byte `byte` is heard.
    void heard(std::uint64_t byte);
    // The songs not yet heard to their end are discarded (the stream stopped); recording goes on
    // from the next title change.
    void abandon();
    // Song recording ends; songs not yet heard to their end are discarded.
    void close();

private:
    struct Events {
        std::vector<std::string> kept;
        std::optional<std::string> failure;
    };
    struct Cut {
        std::uint64_t byte;
        std::string title; // UTF-8; empty: a song without a title, not recorded
    };
    struct Finished {
        std::string temporary;
        std::string title;
        std::string extension;
        std::uint64_t end; // the next title's byte
    };
    // An Ogg link whose title is not known yet: its pages wait here until its comment header is in.
    struct LinkHead {
        std::uint64_t start; // stream byte of its first page
        bool joined;         // the link the stream began with: the song playing as we joined
        OggHeaderPackets headers;
        std::string pages;
    };

    SongRecorder(FrameKind kind, SongOptions options, std::optional<std::string> currentTitle);
    // The title a tag names, in UTF-8; nullopt when it names none (a block with only a StreamUrl).
    static std::optional<std::string> titleOf(const std::string& tag);

    // mutex_ held for all of these.
    void process(Events& events);
    void processOgg(Events& events);
    void takePage(std::size_t offset, const OggPage& page, Events& events);
    void passOver(std::size_t offset, std::size_t length, Events& events);
    void resolveLink(Events& events);
    std::size_t frameLength(std::size_t offset) const;
    std::size_t findSync(std::size_t from, bool& needMore) const;
    void cutBefore(std::uint64_t position, Events& events);
    void beginSong(const std::string& title, Events& events);
    void endSong(std::uint64_t end, Events& events);
    void write(std::size_t offset, std::size_t length, Events& events);
    void writeData(const char* data, std::size_t length, Events& events);
    void keepHeard(Events& events);
    std::optional<std::string> keep(const Finished& song, Events& events);
    void discardUnheard();
    void fail(const std::string& what, int error, Events& events);
    void failBecause(std::string reason, Events& events);
    void report(const Events& events) const;

    const FrameKind kind_;
    const SongOptions options_; // its callbacks are called without mutex_

    std::mutex mutex_;
    std::string pending_;                  // guarded by mutex_: bytes not yet written, from pendingStart_ on
    std::uint64_t pendingStart_ = 0;       // guarded by mutex_
    bool synced_ = false;                  // guarded by mutex_: pending_ starts with a frame header
    std::deque<Cut> cuts_;                 // guarded by mutex_: titles whose byte no frame has reached yet
    std::optional<std::string> lastTitle_; // guarded by mutex_: of the latest title that arrived
    int fd_ = -1;                          // guarded by mutex_: the song being written, -1 for none
    std::string temporary_;                // guarded by mutex_: its temporary file
    std::string title_;                    // guarded by mutex_: its title
    std::string extension_;                // guarded by mutex_: its file name's ending
    std::optional<LinkHead> head_;         // guarded by mutex_: Ogg: a link begun, its title to come
    std::optional<std::uint64_t> firstPosition_; // guarded by mutex_: of the first bytes given
    bool pageSeen_ = false;                      // guarded by mutex_: Ogg: a whole page was read
    std::deque<Finished> finished_; // guarded by mutex_: written whole, waiting to be heard to the end
    std::uint64_t heard_ = 0;       // guarded by mutex_: the latest title byte heard
    bool ended_ = false;            // guarded by mutex_: the download ended, no more bytes come
    bool stopped_ = false;          // guarded by mutex_: closed or failed: nothing more is written or kept
};

} // namespace tembrik::audio::songs
