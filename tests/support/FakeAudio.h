/*
 * A test double for playback::AudioApi. StreamCreateUrl hands out stream numbers from 1, gives
 * each new stream a copy of the current fills script, and stores its download routine. An End
 * query to StreamGetFilePosition pops one fill from that stream's script, and later Download and
 * Current queries report positions whose difference is that fill as a percentage of BufferBytes.
 * Every member that changes is guarded by mutex, because the code under test may call from several
 * threads. Download lets a test replay a stream's routine the way the engine's thread would.
 */
#pragma once
// A scripted main engine: streams open at once (or fail), file positions follow a script of buffer
// fills, and every call that changes something is recorded for the test to check.
#include "playback/AudioApi.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class FakeAudio : public playback::AudioApi {
public:
    // With a fill of 40, Download answers 100400 and Current answers 100000: 400 bytes, which is
    // 40% of 1000.
    static constexpr std::uint64_t BufferBytes = 1000;

    // Script for the next stream opened: the fills (percent) that successive buffering passes
    // see; an entry of -1000 makes the end-position query fail, -2000 makes it answer 0.
    std::deque<int> fills;
    // When set, opening records the URL, writes "refused" to error, and returns 0.
    bool failOpen = false;
    std::optional<std::string> tag;

    struct Fx {
        std::uint32_t stream;
        playback::FxType type;
        EqRecord eq;
        ReverbRecord reverb{0, 0, 1000, 0.001f};
        // A gain is recorded only once the band already has a non-zero Center, so the set that
        // first configures the band is not listed.
        std::vector<float> gainsSet;
    };

    // Tests should lock this before reading calls, effects, songs or the other public members
    // while engine threads run.
    std::mutex mutex;
    std::vector<std::string> calls; // "open URL", "free N", "play N", "stop N", "volume N V"
    // Every SetOptions call is appended, so a test can check the order of changes as well as the
    // final options.
    std::vector<playback::EngineOptions> optionHistory;
    std::map<std::uint32_t, Fx> effects;
    std::map<std::uint32_t, playback::SyncRoutine> endSyncs;
    // Each stream's routine is stored by stream number so that Download can replay it.
    std::map<std::uint32_t, playback::DownloadRoutine> downloads; // each stream's download routine
    std::vector<std::string> openedUrls;
    bool initResult = true;
    int inits = 0;
    int frees = 0;

    bool Init() override {
        std::lock_guard l(mutex);
        ++inits;
        return initResult;
    }
    void Free() override {
        std::lock_guard l(mutex);
        ++frees;
    }
    playback::EngineOptions Options() const override {
        // Options is const but has to lock, and the mutex is not mutable, so the const is cast
        // away.
        std::lock_guard l(const_cast<std::mutex&>(mutex));
        return options_;
    }
    void SetOptions(const playback::EngineOptions& o) override {
        std::lock_guard l(mutex);
        options_ = o;
        optionHistory.push_back(o);
    }
    std::uint32_t StreamCreateUrl(const std::string& url, playback::DownloadRoutine download,
                                  std::string* error) override {
        std::lock_guard l(mutex);
        openedUrls.push_back(url);
        calls.push_back("open " + url);
        if (failOpen) {
            if (error)
                *error = "refused";
            return 0;
        }
        // Pre-increment makes the first stream 1, keeping 0 free to mean a failed open.
        const std::uint32_t s = ++nextStream_;
        streamFills_[s] = fills;
        downloads[s] = std::move(download);
        return s;
    }
    bool StreamFree(std::uint32_t s) override { return record("free", s); }
    std::uint64_t StreamGetFilePosition(std::uint32_t s, playback::FilePos mode) override {
        std::lock_guard l(mutex);
        // For an unknown stream, operator[] inserts an empty script, so its End query fails.
        auto& script = streamFills_[s];
        if (mode == playback::FilePos::End) {
            if (script.empty())
                return playback::FilePosFailed;
            // current_ is shared by all streams, so the latest End query on any stream sets what
            // the Download query reports.
            current_ = script.front();
            script.pop_front();
            if (current_ == -1000)
                return playback::FilePosFailed;
            if (current_ == -2000)
                return 0;
            return BufferBytes;
        }
        // Download minus current gives the scripted fill of the buffer.
        return mode == playback::FilePos::Download
                   ? 100000 + static_cast<std::int64_t>(current_) * BufferBytes / 100
                   : 100000;
    }
    bool ChannelPlay(std::uint32_t s) override { return record("play", s); }
    bool ChannelStop(std::uint32_t s) override { return record("stop", s); }
    bool ChannelSetVolume(std::uint32_t s, float v) override {
        std::lock_guard l(mutex);
        // Only four characters of std::to_string are kept: 0.5 becomes "0.500000" and is logged as
        // "0.50".
        calls.push_back("volume " + std::to_string(s) + " " + std::to_string(v).substr(0, 4));
        return s != 0;
    }
    std::optional<std::string> ChannelGetMetaTag(std::uint32_t s) override {
        std::lock_guard l(mutex);
        // Stream 0 never has a tag, whatever tag holds.
        return s ? tag : std::nullopt;
    }
    // The sync is accepted but not stored, so tests cannot fire it.
    bool ChannelSetMetaSync(std::uint32_t, playback::SyncRoutine) override { return true; }
    // Song recording: "songs N FOLDER" and "stop songs N"; songRefusal refuses the next start.
    struct Songs {
        std::function<void(const std::string&)> kept;
        std::function<void(const std::string&)> failed;
    };
    std::map<std::uint32_t, Songs> songs;
    std::string songRefusal;
    std::string StreamRecordSongs(std::uint32_t s, const std::string& folder,
                                  std::function<void(const std::string&)> kept,
                                  std::function<void(const std::string&)> failed) override {
        std::lock_guard l(mutex);
        calls.push_back("songs " + std::to_string(s) + " " + folder);
        if (s == 0)
            return "not a stream";
        // A non-empty songRefusal is returned as the error, and no recording is registered; an
        // empty return means success.
        if (!songRefusal.empty())
            return songRefusal;
        songs[s] = {std::move(kept), std::move(failed)};
        return {};
    }
    bool StreamStopSongs(std::uint32_t s) override {
        std::lock_guard l(mutex);
        calls.push_back("stop songs " + std::to_string(s));
        // Returns true only if a recording for s was registered.
        return songs.erase(s) > 0;
    }
    bool ChannelSetEndSync(std::uint32_t s, playback::SyncRoutine r) override {
        std::lock_guard l(mutex);
        endSyncs[s] = std::move(r);
        return true;
    }
    std::uint32_t ChannelSetFX(std::uint32_t s, playback::FxType type) override {
        std::lock_guard l(mutex);
        if (s == 0)
            return 0;
        // Handles have the high bit set plus a counter: the first is 0x80000001.
        const std::uint32_t fx = 0x80000000u + (++nextFx_);
        effects[fx] = Fx{s, type, {}, {}, {}};
        return fx;
    }
    bool FXGetParameters(std::uint32_t fx, EqRecord& r) override {
        std::lock_guard l(mutex);
        auto it = effects.find(fx);
        if (it == effects.end())
            return false;
        r = it->second.eq;
        return true;
    }
    bool FXSetParameters(std::uint32_t fx, const EqRecord& r) override {
        std::lock_guard l(mutex);
        auto it = effects.find(fx);
        if (it == effects.end())
            return false;
        if (it->second.eq.Center != 0)
            it->second.gainsSet.push_back(r.Gain);
        it->second.eq = r;
        return true;
    }
    bool FXGetParameters(std::uint32_t fx, ReverbRecord& r) override {
        std::lock_guard l(mutex);
        auto it = effects.find(fx);
        if (it == effects.end())
            return false;
        r = it->second.reverb;
        return true;
    }
    bool FXSetParameters(std::uint32_t fx, const ReverbRecord& r) override {
        std::lock_guard l(mutex);
        auto it = effects.find(fx);
        if (it == effects.end())
            return false;
        it->second.reverb = r;
        return true;
    }

    // One call of stream s's download routine, as the engine's download thread makes it: a header
    // text with length 0, a block, or the end (buffer null).
    void Download(std::uint32_t s, const char* buffer, std::size_t length) {
        playback::DownloadRoutine routine;
        {
            std::lock_guard l(mutex);
            // The routine is copied under the lock and called outside it, so it can call back into
            // the fake without deadlocking. For an unknown stream, operator[] adds an empty
            // routine, which is then skipped.
            routine = downloads[s];
        }
        if (routine)
            routine(buffer, length);
    }
    void Download(std::uint32_t s, const std::string& block) { Download(s, block.data(), block.size()); }

    // Matches whole recorded strings only, so "play 1" does not match "play 12".
    bool called(const std::string& call) {
        std::lock_guard l(mutex);
        for (const auto& c : calls)
            if (c == call)
                return true;
        return false;
    }

private:
    // Like the engine calls it stands in for, this fails only for stream 0, while still logging
    // the call.
    bool record(const char* what, std::uint32_t s) {
        std::lock_guard l(mutex);
        calls.push_back(std::string(what) + " " + std::to_string(s));
        return s != 0;
    }

    playback::EngineOptions options_;
    std::uint32_t nextStream_ = 0;
    std::uint32_t nextFx_ = 0;
    std::map<std::uint32_t, std::deque<int>> streamFills_;
    // Holds the fill from the last End query, read by Download queries on any stream.
    int current_ = 0;
};
