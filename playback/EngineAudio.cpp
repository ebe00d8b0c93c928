// The program's main engine: the audio streaming library behind the AudioApi interface.
#include "AudioApi.h"

#include "tembrik/audio/Engine.h"

#include <atomic>

namespace playback {

namespace {

namespace ta = tembrik::audio;

// The raw 32-bit value passes into the engine's typed handle unchanged, so 0 from the program
// stays 0 here.
ta::StreamHandle S(std::uint32_t h) {
    return ta::StreamHandle{h};
}
ta::EffectHandle E(std::uint32_t h) {
    return ta::EffectHandle{h};
}

// Every call forwards to the one engine_. Handles, options and effect records are translated field
// by field between the program's types and the engine's.
class EngineAudio final : public AudioApi {
public:
    bool Init() override { return engine_.init(); }
    void Free() override { engine_.free(); }

    // The brace list is positional and must follow EngineOptions' member order. connectTimeoutMs
    // lands in timeoutMs only because both are the fifth value, so reordering either list silently
    // swaps settings.
    EngineOptions Options() const override {
        const ta::Options o = engine_.options();
        return {o.resolvePlaylists, o.playbackBufferMs, o.networkBufferMs, o.prebufferPercent,
                o.connectTimeoutMs, o.updateThreads,    o.userAgent,       o.proxy};
    }

    void SetOptions(const EngineOptions& o) override {
        ta::Options opts;
        opts.resolvePlaylists = o.resolvePlaylists;
        opts.playbackBufferMs = o.playbackBufferMs;
        opts.networkBufferMs = o.networkBufferMs;
        opts.prebufferPercent = o.prebufferPercent;
        opts.connectTimeoutMs = o.timeoutMs;
        opts.updateThreads = o.updateThreads;
        opts.userAgent = o.userAgent;
        opts.proxy = o.proxy;
        engine_.setOptions(opts);
    }

    std::uint32_t StreamCreateUrl(const std::string& url, DownloadRoutine download,
                                  std::string* error) override {
        // error may be null, and then the reason is dropped. The handle is returned as openUrl
        // left it, whether or not it failed.
        ta::OpenResult r = engine_.openUrl(url, std::move(download));
        if (!r && error)
            *error = r.error.text();
        return r.stream.value;
    }
    bool StreamFree(std::uint32_t s) override { return engine_.freeStream(S(s)); }
    std::uint64_t StreamGetFilePosition(std::uint32_t s, FilePos mode) override {
        // Any mode other than Current or Download maps to End.
        const ta::Position which = mode == FilePos::Current    ? ta::Position::Current
                                   : mode == FilePos::Download ? ta::Position::Download
                                                               : ta::Position::End;
        return engine_.filePosition(S(s), which);
    }
    bool ChannelPlay(std::uint32_t s) override { return engine_.play(S(s), false); }
    bool ChannelStop(std::uint32_t s) override { return engine_.stop(S(s)); }
    std::string StreamRecordSongs(std::uint32_t s, const std::string& folder,
                                  std::function<void(const std::string&)> kept,
                                  std::function<void(const std::string&)> failed) override {
        return engine_.recordSongs(S(s), {folder, std::move(kept), std::move(failed)});
    }
    bool StreamStopSongs(std::uint32_t s) override { return engine_.stopSongs(S(s)); }
    bool ChannelSetVolume(std::uint32_t s, float v) override { return engine_.setVolume(S(s), v); }
    std::optional<std::string> ChannelGetMetaTag(std::uint32_t s) override {
        return engine_.metadataTag(S(s));
    }
    bool ChannelSetMetaSync(std::uint32_t s, SyncRoutine routine) override {
        // The engine passes an event object that SyncRoutine cannot take, so the wrapper owns the
        // routine by move and calls it without arguments.
        return engine_.onMetadata(S(s),
                                  [routine = std::move(routine)](const ta::MetadataEvent&) { routine(); });
    }
    bool ChannelSetEndSync(std::uint32_t s, SyncRoutine routine) override {
        return engine_.onEnd(S(s), [routine = std::move(routine)](const ta::EndEvent&) { routine(); });
    }
    std::uint32_t ChannelSetFX(std::uint32_t s, FxType type) override {
        // Any FxType other than ParamEq becomes Reverb. The raw value of the returned effect
        // handle is what callers later pass to FXGetParameters and FXSetParameters.
        return engine_
            .addEffect(S(s), type == FxType::ParamEq ? ta::EffectType::ParametricEq : ta::EffectType::Reverb,
                       1)
            .value;
    }
    bool FXGetParameters(std::uint32_t fx, EqRecord& r) override {
        ta::EqBandParams p;
        // When the engine refuses the handle, the record is left untouched.
        if (!engine_.getParameters(E(fx), p))
            return false;
        // The order is Center, Bandwidth, Gain, and the engine's bandwidth is in semitones.
        r = {p.centerHz, p.bandwidthSemitones, p.gainDb};
        return true;
    }
    bool FXSetParameters(std::uint32_t fx, const EqRecord& r) override {
        return engine_.setParameters(E(fx), ta::EqBandParams{r.Center, r.Bandwidth, r.Gain});
    }
    bool FXGetParameters(std::uint32_t fx, ReverbRecord& r) override {
        ta::ReverbParams p;
        if (!engine_.getParameters(E(fx), p))
            return false;
        // The order is InGain, ReverbMix, ReverbTime, HighFreqRTRatio. FXSetParameters below maps
        // the same fields back.
        r = {p.inputGainDb, p.reverbMixDb, p.reverbTimeMs, p.highFreqRtRatio};
        return true;
    }
    bool FXSetParameters(std::uint32_t fx, const ReverbRecord& r) override {
        return engine_.setParameters(
            E(fx), ta::ReverbParams{r.InGain, r.ReverbMix, r.ReverbTime, r.HighFreqRTRatio});
    }

private:
    ta::Engine engine_;
};

// The pointer is atomic so that Audio() on any thread sees a test API installed from another.
// nullptr selects the real engine.
std::atomic<AudioApi*> testing{nullptr};

} // namespace

AudioApi& Audio() {
    // The check runs on every call, so installing or removing a test API takes effect at the next
    // call. The real engine is constructed only on first use without one and lives until exit.
    if (AudioApi* t = testing.load())
        return *t;
    static EngineAudio engine;
    return engine;
}

void SetAudioForTesting(AudioApi* api) {
    testing = api;
}

} // namespace playback
