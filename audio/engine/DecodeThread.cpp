#include "engine/DecodeThread.h"

#include <vector>

#include "common/ThreadName.h"

namespace tembrik::audio::detail {

void runDecodeThread(std::shared_ptr<StreamCore> stream, std::shared_ptr<decode::Decoder> decoder,
                     std::uint64_t titleDelayFrames,
                     std::function<void(const std::string&, std::uint64_t, std::uint64_t)> onTag) {
    common::nameThisThread("audio-decode");
    mix::PcmRing& ring = stream->track->ring;
    std::vector<float> pending;
    pending.reserve(16384);
    std::size_t offset = 0;     // floats of `pending` already in the ring
    std::uint64_t produced = 0; // frames decoded so far: the ring frame where `pending` ends
    bool more = true;
    auto freed = [&] { return stream->freed.load(std::memory_order_acquire); };

    while (!freed()) {
        if (offset < pending.size()) {
            offset += 2 * ring.write(pending.data() + offset, (pending.size() - offset) / 2);
            if (offset < pending.size()) {
                stream->track->sleepUntilRefill(freed); // the ring is full
                continue;
            }
        }
        if (!more)
            break;
        pending.clear();
        offset = 0;
        const std::uint64_t start = produced;
        more = decoder->decodeSome(pending);
        produced += pending.size() / 2;
        if (auto tag = decoder->takeCommentTag())
            onTag(*tag, start, decoder->position());
        stream->pinTitles(decoder->position(), produced, titleDelayFrames);
    }
    // Titles after the last audio byte are current once everything decoded has played.
    stream->pinTitles(~std::uint64_t{0}, produced, 0);
    decoder.reset(); // closes FFmpeg on this thread
    stream->track->decoderDone.store(true, std::memory_order_release);
}

} // namespace tembrik::audio::detail
