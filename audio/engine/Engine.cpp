// The engine: handle tables, options, life cycle, and the wiring of source -> decode -> mix -> out.
#include "tembrik/audio/Engine.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "common/ThreadGroup.h"
#include "engine/DecodeThread.h"
#include "engine/EventQueue.h"
#include "engine/Opener.h"
#include "engine/SlotTable.h"
#include "engine/StreamCore.h"
#include "fx/ParamEq.h"
#include "fx/Reverb.h"
#include "mix/Mixer.h"
#include "out/Output.h"
#include "out/PreparedOutput.h"
#include "out/PulseModule.h"

namespace tembrik::audio {

// Each kind maps to a short phrase, and None maps to an empty string. The detail follows after a
// colon unless it is empty or repeats the phrase. Example: HttpStatus with status 404 and detail
// "Not Found" gives "HTTP 404: Not Found".
std::string OpenError::text() const {
    std::string base;
    switch (kind) {
    case OpenErrorKind::None:
        return "";
    case OpenErrorKind::NotInitialised:
        base = "not initialised";
        break;
    case OpenErrorKind::BadAddress:
        base = "bad address";
        break;
    case OpenErrorKind::Refused:
        base = "refused";
        break;
    case OpenErrorKind::Timeout:
        base = "time-out";
        break;
    case OpenErrorKind::HttpStatus:
        base = "HTTP " + std::to_string(httpStatus);
        break;
    case OpenErrorKind::NotAudio:
        base = "not audio";
        break;
    case OpenErrorKind::NoPlayableEntry:
        base = "playlist without a playable entry";
        break;
    case OpenErrorKind::Network:
        base = "network error";
        break;
    case OpenErrorKind::Aborted:
        base = "aborted";
        break;
    case OpenErrorKind::TooManyStreams:
        base = "too many streams";
        break;
    case OpenErrorKind::MissingDecoder:
        base = "decoder missing";
        break;
    }
    if (!detail.empty() && detail != base)
        base += ": " + detail;
    return base;
}

namespace {

// init() builds its PulseAudio settings with this same function, so the output that
// prepareSoundOutput started early is asked for with identical settings. In both paths the sample
// rate is clamped to 8000..192000.
out::PulseConfig ToPulseConfig(const EngineConfig& config) {
    out::PulseConfig pulse;
    pulse.sampleRate = std::clamp(config.sampleRate, 8000, 192000);
    pulse.applicationName = config.applicationName;
    pulse.server = config.server;
    pulse.sinkName = config.sinkName;
    pulse.connectTimeoutMs = config.connectTimeoutMs;
    return pulse;
}

} // namespace

namespace detail {

namespace {

constexpr std::uint32_t kStreamKind = 0;
// These are the kinds given to the two slot tables; the effect kind sets only the top bit.
constexpr std::uint32_t kEffectKind = 0x80000000u;
// This is the bit rate, in bits per second, assumed when neither the response header nor the
// decoder reports one.
constexpr std::int64_t kDefaultBitRate = 128000;
// The limit is 512 MiB. A content length above it, or no content length at all, is treated as
// unknown, and the stream is then sized as a live one.
constexpr std::int64_t kMaxKnownLength = 512ll << 20;
// A title waits this long after its first byte has played: decoders (and the station's encoder)
// delay a new song's sound by a few dozen milliseconds, and the title must never run ahead of it.
constexpr std::int64_t kTitleDelayMs = 100;

// Ties an effect handle to its object and type, so the typed parameter calls can check the type
// before casting. The stream is held weakly, so an effect entry never keeps a freed stream alive.
struct EffectCore {
    EffectType type;
    std::shared_ptr<fx::Effect> effect;
    std::weak_ptr<StreamCore> stream;
};

} // namespace

// Callbacks hold the core weakly, so an event dispatched after the core is gone does nothing.
// lifeMutex_ keeps init() and free() whole and apart. mutex_ is held only for short reads and
// writes, never across connecting or waiting. epoch_ lets openUrl, which connects without the
// lock, notice that free() ran meanwhile, perhaps followed by a new init().
class EngineCore : public std::enable_shared_from_this<EngineCore> {
public:
    bool init(const EngineConfig& config);
    void free();
    bool initialised() const {
        std::lock_guard lock(mutex_);
        return initialised_;
    }
    std::string initError() const {
        std::lock_guard lock(mutex_);
        return initError_;
    }
    void setOptions(const Options& options) {
        std::lock_guard lock(mutex_);
        options_ = options;
    }
    Options options() const {
        std::lock_guard lock(mutex_);
        return options_;
    }

    OpenResult openUrl(std::string_view url, DownloadCallback onDownload);

    std::shared_ptr<StreamCore> stream(StreamHandle h) const {
        std::lock_guard lock(mutex_);
        return streams_.get(h.value);
    }
    bool play(StreamHandle h);
    bool stop(StreamHandle h);
    bool freeStream(StreamHandle h);
    bool onMetadata(StreamHandle h, MetadataCallback callback);
    bool onEnd(StreamHandle h, EndCallback callback);
    std::string recordSongs(StreamHandle h, SongOptions options);
    bool stopSongs(StreamHandle h);

    EffectHandle addEffect(StreamHandle h, EffectType type, int priority);
    bool removeEffect(EffectHandle e);
    template <class Params, class Fx> bool getParameters(EffectHandle e, EffectType type, Params& out) const;
    template <class Params, class Fx>
    bool setParameters(EffectHandle e, EffectType type, const Params& params);

private:
    void dispatch(const QueuedEvent& event);

    std::mutex lifeMutex_; // serialises init() and free()
    mutable std::mutex mutex_;
    bool initialised_ = false;                   // guarded by mutex_
    std::uint64_t epoch_ = 0;                    // guarded by mutex_: changes at every init() and free()
    std::string initError_;                      // guarded by mutex_
    int sampleRate_ = 44100;                     // guarded by mutex_
    Options options_;                            // guarded by mutex_
    SlotTable<StreamCore> streams_{kStreamKind}; // guarded by mutex_
    SlotTable<EffectCore> effects_{kEffectKind}; // guarded by mutex_
    std::shared_ptr<mix::Mixer> mixer_;          // guarded by mutex_
    std::shared_ptr<EventQueue> events_;         // guarded by mutex_
    // These are the sources still connecting inside openUrl; free() aborts them so the opening
    // call returns instead of holding up shutdown.
    std::set<std::shared_ptr<source::HttpSource>> opening_; // guarded by mutex_
    // Every engine thread runs in this group across all init and free cycles, and free() waits
    // until the group is idle.
    const std::shared_ptr<common::ThreadGroup> threads_ = std::make_shared<common::ThreadGroup>();
};

bool EngineCore::init(const EngineConfig& config) {
    std::lock_guard life(lifeMutex_);
    {
        std::lock_guard lock(mutex_);
        // A second init() without a free() in between fails and leaves the running engine
        // untouched.
        if (initialised_) {
            initError_ = "already initialised";
            return false;
        }
    }
    const int rate = std::clamp(config.sampleRate, 8000, 192000);
    std::unique_ptr<out::Output> output;
    std::string error;
    // The output is opened without mutex_, since connecting may take long; lifeMutex_ alone keeps
    // free() out. For PulseAudio, an output already prepared by prepareSoundOutput is taken first,
    // together with any error it met. Only when there is none is the module loaded and opened
    // here.
    if (config.backend == OutputBackend::Null) {
        output = out::openNullOutput(rate, config.nullSpeed, config.capture);
    } else {
        const out::PulseConfig pulse = ToPulseConfig(config);
        if (auto prepared = out::takePreparedOutput(pulse)) {
            output = std::move(prepared->output);
            error = std::move(prepared->error);
        } else if (out::PulseOpen open = out::pulseModule(error)) {
            output.reset(open(pulse, error));
        }
    }
    // A failure leaves the engine uninitialised, and initError() reports why, or "no output" when
    // no reason was given.
    if (!output) {
        std::lock_guard lock(mutex_);
        initError_ = error.empty() ? "no output" : error;
        return false;
    }
    std::weak_ptr<EngineCore> weak = weak_from_this();
    // The queue holds the core weakly, so its thread never keeps a destroyed engine alive, and it
    // runs dispatch() on that thread.
    auto events = EventQueue::start(threads_, [weak](const QueuedEvent& event) {
        if (auto self = weak.lock())
            self->dispatch(event);
    });
    // The mixer reports the end of a track as a queued event, so end listeners are not called from
    // the mixer's threads.
    auto mixer = std::make_shared<mix::Mixer>(std::move(output), rate, [events](std::uint32_t stream) {
        events->post({QueuedEvent::Kind::End, stream, {}});
    });
    mixer->start();
    // Everything is published in one locked step, with a new epoch, and only after the mixer is
    // running.
    std::lock_guard lock(mutex_);
    initialised_ = true;
    ++epoch_;
    initError_.clear();
    sampleRate_ = rate;
    mixer_ = std::move(mixer);
    events_ = std::move(events);
    return true;
}

void EngineCore::free() {
    std::lock_guard life(lifeMutex_);
    // Everything is taken out under the lock and shut down outside it, so a call made during
    // shutdown finds the engine already uninitialised. The order is: streams released, sources
    // still opening aborted, mixer stopped, event queue stopped, then every thread waited for.
    // Calling free() without a successful init() returns at once.
    std::vector<std::shared_ptr<StreamCore>> streams;
    std::shared_ptr<mix::Mixer> mixer;
    std::shared_ptr<EventQueue> events;
    std::set<std::shared_ptr<source::HttpSource>> opening;
    {
        std::lock_guard lock(mutex_);
        if (!initialised_)
            return;
        initialised_ = false;
        ++epoch_;
        streams = streams_.removeAll();
        effects_.removeAll();
        mixer = std::move(mixer_);
        events = std::move(events_);
        opening.swap(opening_);
    }
    for (auto& s : streams)
        s->release();
    for (auto& s : opening)
        s->abort();
    mixer->stop();
    events->stop();
    threads_->waitIdle();
}

OpenResult EngineCore::openUrl(std::string_view url, DownloadCallback onDownload) {
    OpenContext context;
    std::uint64_t epoch = 0;
    {
        std::lock_guard lock(mutex_);
        if (!initialised_)
            return {{}, {OpenErrorKind::NotInitialised, 0, "init() has not succeeded"}};
        context.options = options_;
        context.outputRate = sampleRate_;
        epoch = epoch_;
    }
    context.threads = threads_;
    // openStream registers each source it connects through track(), so that free() can abort it.
    // Registration is refused when the engine was freed or re-initialised since this call began,
    // which the epoch comparison detects.
    context.track = [this, epoch](const std::shared_ptr<source::HttpSource>& src) {
        std::lock_guard lock(mutex_);
        if (!initialised_ || epoch_ != epoch)
            return false;
        opening_.insert(src);
        return true;
    };
    context.untrack = [this](const std::shared_ptr<source::HttpSource>& src) {
        std::lock_guard lock(mutex_);
        opening_.erase(src);
    };
    OpenError error;
    OpenedStream opened = openStream(std::string(url), context, error);
    if (!opened.source)
        return {{}, error};

    const Options& options = context.options;
    auto stream = std::make_shared<StreamCore>();
    stream->source = opened.source;
    stream->format = opened.decoder->formatName();
    // The bit rate is the response header's kbps, else the decoder's estimate, else 128000.
    std::int64_t bitRate = opened.response.bitrateKbps > 0 ? std::int64_t{opened.response.bitrateKbps} * 1000
                                                           : opened.decoder->bitRate();
    if (bitRate <= 0)
        bitRate = kDefaultBitRate;
    // The network buffer holds at least 500 ms of audio at that bit rate and never fewer than 4096
    // bytes. Example: networkBufferMs 5000 at 128000 bit/s gives 5000 × 128000 / 8000 = 80000
    // bytes.
    const auto networkBytes = static_cast<std::uint64_t>(
        std::max<std::int64_t>(std::int64_t{std::max(options.networkBufferMs, 500)} * bitRate / 8000, 4096));
    const bool knownLength =
        opened.response.contentLength > 0 && opened.response.contentLength <= kMaxKnownLength;
    stream->endBytes = knownLength ? static_cast<std::uint64_t>(opened.response.contentLength) : networkBytes;
    const int prebufferPercent = std::clamp(options.prebufferPercent, 0, 100);
    // Example: 75 percent of 80000 gives 60000 bytes to wait for before playing; 0 percent turns
    // prebuffering off.
    const std::uint64_t prebufferBytes = networkBytes * static_cast<std::uint64_t>(prebufferPercent) / 100;

    const int playbackMs = std::clamp(options.playbackBufferMs, 100, 5000);
    // The ring size in frames is the output rate times the clamped playback buffer; 44100 Hz and
    // 500 ms give 22050 frames.
    auto track = std::make_shared<mix::Track>(static_cast<std::size_t>(context.outputRate) *
                                              static_cast<std::size_t>(playbackMs) / 1000);
    track->prebuffer = prebufferBytes > 0;
    track->buffering.store(track->prebuffer, std::memory_order_relaxed);
    track->prebuffered = [src = opened.source, prebufferBytes] {
        // Lock-free reads only: this runs inside the render callback. A source held back by its full
        // buffer waits until the level falls to half, which may be below the mark: it was filled.
        return src->finished() || src->heldBack() || src->downloaded() - src->consumed() >= prebufferBytes;
    };
    // The network counts as dry while the download is still running but fewer than 4096 bytes wait
    // unread.
    track->networkDry = [src = opened.source] {
        return !src->finished() && src->downloaded() - src->consumed() < 4096;
    };
    stream->track = track;

    std::shared_ptr<mix::Mixer> mixer;
    std::shared_ptr<EventQueue> events;
    {
        std::lock_guard lock(mutex_);
        // The source leaves the opening set here, whatever happens next. If the engine was freed
        // or re-initialised while connecting, the source is aborted and Aborted is returned. A
        // zero handle from a full table gives TooManyStreams.
        opening_.erase(opened.source);
        if (!initialised_ || epoch_ != epoch) {
            opened.source->abort();
            return {{}, {OpenErrorKind::Aborted, 0, "the engine was freed"}};
        }
        stream->handle = streams_.add(stream);
        if (stream->handle == 0) {
            opened.source->abort();
            return {{}, {OpenErrorKind::TooManyStreams, 0, ""}};
        }
        track->streamHandle = stream->handle;
        mixer = mixer_;
        events = events_;
    }
    // The mixer reports the frame it has played up to, and dispatch() turns that into the titles
    // pinned to earlier frames.
    track->markHeard = [events, handle = stream->handle](std::uint64_t heardFrame) {
        events->post({QueuedEvent::Kind::TitlesHeard, handle, {}, heardFrame});
    };
    mixer->add(track);

    // A comment tag read while opening becomes the tag silently, without a notification.
    if (auto tag = opened.decoder->takeCommentTag())
        stream->setTag(*tag, false);
    std::weak_ptr<StreamCore> weakStream = stream;
    const std::uint32_t handle = stream->handle;
    const bool immediate = options.immediateMetadata;
    // Sets the current tag with the notify flag and queues a Metadata event for the listeners.
    auto announce = [weakStream, events, handle](const std::string& text) {
        if (auto s = weakStream.lock())
            s->setTag(text, true);
        events->post({QueuedEvent::Kind::Metadata, handle, text});
    };
    // Download thread: a metadata block, at the stream byte where it arrived. Song recording cuts
    // there; with immediate titles nothing tells when it is heard, so the song before counts as heard
    // once its bytes are all in.
    auto onBlock = [weakStream, announce, immediate](const std::string& text, std::uint64_t byte) {
        auto s = weakStream.lock();
        if (immediate) {
            announce(text);
        } else if (s) {
            s->titleAtByte(text, byte);
        }
        if (auto songs = s ? s->songs() : nullptr) {
            songs->titleArrived(text, byte);
            if (immediate)
                songs->heard(byte);
        }
    };
    // Download thread: the user's routine, and song recording's share of the bytes (counted from the
    // first body byte, as metadata blocks are placed).
    auto download = [user = std::move(onDownload), weakStream,
                     position = std::uint64_t{0}](const char* buffer, std::size_t length) mutable {
        if (user)
            user(buffer, length);
        if (buffer && length == 0)
            return; // the response header
        auto s = weakStream.lock();
        auto songs = s ? s->songs() : nullptr;
        // A null buffer marks the end of the download. Song recording is told so, and no bytes are
        // counted.
        if (!buffer) {
            if (songs)
                songs->downloadEnded();
            return;
        }
        if (songs)
            songs->bytes(buffer, length, position);
        // position counts body bytes only, matching the byte offsets given with metadata blocks.
        position += length;
    };
    // Decode thread: a title from the stream's own comments, where the audio after them starts, and
    // the stream byte the decoder had read to (within the Ogg link that names it). With immediate
    // titles its song counts as heard at once, as with metadata blocks.
    auto onComment = [weakStream, announce, immediate](const std::string& text, std::uint64_t frame,
                                                       std::uint64_t byte) {
        auto s = weakStream.lock();
        if (immediate) {
            announce(text);
            if (auto songs = s ? s->songs() : nullptr)
                songs->heard(byte);
        } else if (s) {
            s->titleAtFrame(text, frame, byte);
        }
    };
    // Stalls are judged over at least 15 seconds, or over the connect time-out when that is
    // longer.
    const int stallMs = std::max(options.connectTimeoutMs, 15000);
    // The download buffer is capped at the whole body plus 64 KiB for a known length, else at the
    // network buffer size.
    const std::uint64_t bufferLimit = knownLength ? stream->endBytes + 65536 : networkBytes;
    // The first block received while opening names what the station plays as we join: it is the
    // tag at once, without a notification (with immediate notification, the latest is). Any later
    // one is a change, and waits for its audio.
    auto early = opened.source->accept(std::move(download), onBlock, bufferLimit, stallMs);
    if (!early.empty())
        stream->setTag(immediate ? early.back().first : early.front().first, false);
    for (std::size_t i = 1; i < early.size() && !immediate; ++i)
        stream->titleAtByte(early[i].first, early[i].second);

    // Example: at 44100 Hz the 100 ms delay is 4410 frames.
    const auto titleDelayFrames = static_cast<std::uint64_t>(context.outputRate * kTitleDelayMs / 1000);
    // The decode thread runs in the engine's thread group, so free() waits for it. It stops once
    // the stream is released or the decoder is done.
    threads_->spawn([stream, decoder = std::shared_ptr<decode::Decoder>(std::move(opened.decoder)),
                     titleDelayFrames, onComment]() mutable {
        runDecodeThread(std::move(stream), std::move(decoder), titleDelayFrames, onComment);
    });
    return {StreamHandle{handle}, {}};
}

bool EngineCore::play(StreamHandle h) {
    std::lock_guard lock(mutex_);
    auto s = streams_.get(h.value);
    if (!s)
        return false;
    s->track->playing.store(true, std::memory_order_release);
    // Eager refill is off while playing and is turned back on by stop(); the mixer is woken to
    // pick up the change.
    s->source->setEagerRefill(false);
    mixer_->wake();
    return true;
}

bool EngineCore::stop(StreamHandle h) {
    std::shared_ptr<StreamCore> s;
    {
        std::lock_guard lock(mutex_);
        s = streams_.get(h.value);
        if (!s)
            return false;
        s->track->playing.store(false, std::memory_order_release);
        s->source->setEagerRefill(true);
    }
    // This is called outside the lock: stopping cuts the song in progress, so the recorder
    // abandons it.
    if (auto songs = s->songs())
        songs->abandon(); // the song playing was cut
    return true;
}

std::string EngineCore::recordSongs(StreamHandle h, SongOptions options) {
    auto s = stream(h);
    if (!s)
        return "no such stream";
    // Songs are cut only from MP3, AAC and Ogg streams; the format name set at open picks the
    // frame kind. Any other format returns an error text, and an empty string means success.
    songs::FrameKind kind;
    if (s->format == "mp3") {
        kind = songs::FrameKind::Mpeg;
    } else if (s->format == "aac") {
        kind = songs::FrameKind::Adts;
    } else if (s->format == "ogg") {
        kind = songs::FrameKind::Ogg;
    } else {
        return "songs are cut from MP3, AAC and Ogg streams, not " +
               (s->format.empty() ? "this one" : s->format);
    }
    std::string error;
    auto recorder = songs::SongRecorder::create(kind, std::move(options), s->latestTag(), error);
    if (!recorder)
        return error;
    // The recorder starts with the stream's latest tag, and any recorder it replaces is closed.
    // When replaceSongs hands back the new recorder itself, the stream was freed after the lookup,
    // so the new recorder is closed too and the call fails.
    if (auto replaced = s->replaceSongs(recorder)) {
        replaced->close();
        if (replaced == recorder)
            return "no such stream"; // freed meanwhile
    }
    return "";
}

bool EngineCore::stopSongs(StreamHandle h) {
    auto s = stream(h);
    if (!s)
        return false;
    auto songs = s->replaceSongs(nullptr);
    if (!songs)
        return false;
    songs->close();
    return true;
}

bool EngineCore::freeStream(StreamHandle h) {
    std::shared_ptr<StreamCore> s;
    {
        // Under the lock the stream leaves the table, its effect handles are dropped and its track
        // leaves the mixer, so no new call reaches it; release() then runs outside the lock.
        std::lock_guard lock(mutex_);
        s = streams_.remove(h.value);
        if (!s)
            return false;
        for (auto e : s->effects)
            effects_.remove(e);
        s->track->playing.store(false, std::memory_order_release);
        mixer_->remove(s->track);
    }
    s->release();
    return true;
}

bool EngineCore::onMetadata(StreamHandle h, MetadataCallback callback) {
    std::lock_guard lock(mutex_);
    auto s = streams_.get(h.value);
    // A null callback is refused. Listeners accumulate, duplicates included, and none is ever
    // removed here.
    if (!s || !callback)
        return false;
    s->metadataListeners.push_back(std::move(callback));
    return true;
}

bool EngineCore::onEnd(StreamHandle h, EndCallback callback) {
    std::lock_guard lock(mutex_);
    auto s = streams_.get(h.value);
    if (!s || !callback)
        return false;
    s->endListeners.push_back(std::move(callback));
    return true;
}

// This runs on the event queue's thread. Listener lists are copied under the lock and called
// without it, so a listener may call back into the engine. An event for a freed stream is dropped.
// A Metadata event carries one title. A TitlesHeard event takes the titles the stream releases for
// its frame, and song recording learns that songs ended at the last title's byte.
void EngineCore::dispatch(const QueuedEvent& event) {
    std::shared_ptr<StreamCore> s;
    std::vector<MetadataCallback> metadata;
    std::vector<EndCallback> ends;
    {
        std::lock_guard lock(mutex_);
        s = streams_.get(event.stream);
        if (!s)
            return; // freed meanwhile: a stale event
        if (event.kind == QueuedEvent::Kind::End) {
            ends = s->endListeners;
        } else {
            metadata = s->metadataListeners;
        }
    }
    std::vector<StreamCore::HeardTitle> titles;
    if (event.kind == QueuedEvent::Kind::Metadata) {
        titles.push_back({event.tag, 0});
    } else if (event.kind == QueuedEvent::Kind::TitlesHeard) {
        titles = s->takeHeardTitles(event.frame); // the tag changes here, as the notification goes out
    }
    common::ThreadGroup::CallbackScope scope(*threads_);
    if (event.kind == QueuedEvent::Kind::TitlesHeard && !titles.empty()) {
        if (auto songs = s->songs())
            songs->heard(titles.back().byte); // the songs that ended there are heard whole
    }
    // Each title goes to every metadata listener in turn, with the titles in the order they were
    // taken.
    for (const auto& title : titles) {
        for (auto& callback : metadata)
            callback(MetadataEvent{StreamHandle{event.stream}, title.text});
    }
    for (auto& callback : ends)
        callback(EndEvent{StreamHandle{event.stream}});
}

EffectHandle EngineCore::addEffect(StreamHandle h, EffectType type, int priority) {
    std::lock_guard lock(mutex_);
    auto s = streams_.get(h.value);
    if (!s)
        return {};
    auto core = std::make_shared<EffectCore>();
    core->type = type;
    core->stream = s;
    // Any type other than ParametricEq makes a reverb, and the effect runs at the engine's sample
    // rate. When the effect table is full the handle is 0: an empty handle is returned and the
    // mixer never sees the effect.
    if (type == EffectType::ParametricEq) {
        core->effect = std::make_shared<fx::ParamEq>(priority, sampleRate_);
    } else {
        core->effect = std::make_shared<fx::Reverb>(priority, sampleRate_);
    }
    auto effect = core->effect;
    std::uint32_t handle = effects_.add(std::move(core));
    if (handle == 0)
        return {};
    s->effects.push_back(handle);
    mixer_->addEffect(s->track, std::move(effect));
    return EffectHandle{handle};
}

bool EngineCore::removeEffect(EffectHandle e) {
    std::lock_guard lock(mutex_);
    auto core = effects_.remove(e.value);
    if (!core)
        return false;
    // When the stream is already gone, only the handle is dropped.
    if (auto s = core->stream.lock()) {
        std::erase(s->effects, e.value);
        mixer_->removeEffect(s->track, core->effect);
    }
    return true;
}

template <class Params, class Fx>
bool EngineCore::getParameters(EffectHandle e, EffectType type, Params& out) const {
    std::lock_guard lock(mutex_);
    auto core = effects_.get(e.value);
    // The type check comes before the static_cast, so a reverb handle passed to the equaliser call
    // returns false instead of reading the wrong object.
    if (!core || core->type != type)
        return false;
    out = static_cast<const Fx&>(*core->effect).get();
    return true;
}

template <class Params, class Fx>
bool EngineCore::setParameters(EffectHandle e, EffectType type, const Params& params) {
    std::lock_guard lock(mutex_);
    auto core = effects_.get(e.value);
    if (!core || core->type != type)
        return false;
    static_cast<Fx&>(*core->effect).set(params);
    return true;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Engine: a thin facade; every call is safe from any thread.

void prepareSoundOutput(const EngineConfig& config) {
    // Only the PulseAudio backend has anything to prepare; the null output is opened in init().
    if (config.backend == OutputBackend::PulseAudio)
        out::prepareOutput(ToPulseConfig(config));
}

Engine::Engine() : core_(std::make_shared<detail::EngineCore>()) {}

Engine::~Engine() {
    core_->free();
}

bool Engine::init(const EngineConfig& config) {
    return core_->init(config);
}

void Engine::free() {
    core_->free();
}

bool Engine::initialised() const {
    return core_->initialised();
}

std::string Engine::initError() const {
    return core_->initError();
}

void Engine::setOptions(const Options& options) {
    core_->setOptions(options);
}

Options Engine::options() const {
    return core_->options();
}

OpenResult Engine::openUrl(std::string_view url, DownloadCallback onDownload) {
    return core_->openUrl(url, std::move(onDownload));
}

// The restart flag has no effect here.
bool Engine::play(StreamHandle stream, bool /*restart*/) {
    return core_->play(stream);
}

bool Engine::stop(StreamHandle stream) {
    return core_->stop(stream);
}

bool Engine::freeStream(StreamHandle stream) {
    return core_->freeStream(stream);
}

bool Engine::setVolume(StreamHandle stream, float volume) {
    // NaN is refused first, because std::clamp passes it through unchanged. Other values are
    // clamped, so 1.5 is stored as 1.
    if (std::isnan(volume))
        return false;
    auto s = core_->stream(stream);
    if (!s)
        return false;
    s->track->volume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
    return true;
}

std::optional<float> Engine::volume(StreamHandle stream) const {
    auto s = core_->stream(stream);
    if (!s)
        return std::nullopt;
    return s->track->volume.load(std::memory_order_relaxed);
}

StreamStatus Engine::status(StreamHandle stream) const {
    auto s = core_->stream(stream);
    if (!s)
        return StreamStatus::Invalid;
    const auto& t = *s->track;
    // Ended is reported before Stopped, and Buffering only for a playing stream.
    if (t.ended.load(std::memory_order_acquire))
        return StreamStatus::Ended;
    if (!t.playing.load(std::memory_order_acquire))
        return StreamStatus::Stopped;
    return t.buffering.load(std::memory_order_relaxed) ? StreamStatus::Buffering : StreamStatus::Playing;
}

std::uint64_t Engine::filePosition(StreamHandle stream, Position which) const {
    auto s = core_->stream(stream);
    if (!s)
        return kPositionFailed;
    // Current is the bytes consumed from the source and Download the bytes received. End is the
    // content length or, for a live stream, the network buffer size set in openUrl.
    switch (which) {
    case Position::Current:
        return s->source->consumed();
    case Position::Download:
        return s->source->downloaded();
    case Position::End:
        return s->endBytes;
    }
    return kPositionFailed;
}

std::optional<std::string> Engine::metadataTag(StreamHandle stream) const {
    auto s = core_->stream(stream);
    if (!s)
        return std::nullopt;
    return s->tag();
}

bool Engine::onMetadata(StreamHandle stream, MetadataCallback callback) {
    return core_->onMetadata(stream, std::move(callback));
}

bool Engine::onEnd(StreamHandle stream, EndCallback callback) {
    return core_->onEnd(stream, std::move(callback));
}

std::string Engine::recordSongs(StreamHandle stream, SongOptions options) {
    return core_->recordSongs(stream, std::move(options));
}

bool Engine::stopSongs(StreamHandle stream) {
    return core_->stopSongs(stream);
}

EffectHandle Engine::addEffect(StreamHandle stream, EffectType type, int priority) {
    return core_->addEffect(stream, type, priority);
}

bool Engine::removeEffect(EffectHandle effect) {
    return core_->removeEffect(effect);
}

bool Engine::getParameters(EffectHandle effect, EqBandParams& out) const {
    return core_->getParameters<EqBandParams, fx::ParamEq>(effect, EffectType::ParametricEq, out);
}

bool Engine::setParameters(EffectHandle effect, const EqBandParams& params) {
    return core_->setParameters<EqBandParams, fx::ParamEq>(effect, EffectType::ParametricEq, params);
}

bool Engine::getParameters(EffectHandle effect, ReverbParams& out) const {
    return core_->getParameters<ReverbParams, fx::Reverb>(effect, EffectType::Reverb, out);
}

bool Engine::setParameters(EffectHandle effect, const ReverbParams& params) {
    return core_->setParameters<ReverbParams, fx::Reverb>(effect, EffectType::Reverb, params);
}

} // namespace tembrik::audio
