// A stream as the mixer sees it: its decoded audio, its playing state and volume, its effect chain.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "fx/Effect.h"
#include "mix/PcmRing.h"

namespace tembrik::audio::mix {

struct Track {
    explicit Track(std::size_t ringFrames)
        : ring(ringFrames), refillBelow(std::max<std::size_t>(ring.capacity() * 2 / 5, 1)) {}

    // Set before the track reaches the mixer, then read-only.
    std::uint32_t streamHandle = 0;
    bool prebuffer = true;             // wait for the pre-buffer before sounding (and after starving)
    std::function<bool()> prebuffered; // lock-free: is the network buffer filled enough (or done)?
    std::function<bool()> networkDry;  // lock-free: is the network buffer (nearly) empty, and more to come?
    // Called on the output thread (outside the render callback) once the output has played the ring
    // frame `nextMark`, with the ring frame heard by then; nextMark is cleared before the call.
    std::function<void(std::uint64_t heardFrame)> markHeard;

    static constexpr std::uint64_t kNoMark = ~std::uint64_t{0};
    // Ring frame (counted from the stream's first decoded frame) whose playing is awaited, or kNoMark.
    // Written by whoever holds the stream's title list lock; the output thread reads and clears it.
    std::atomic<std::uint64_t> nextMark{kNoMark};

    PcmRing ring; // decode thread writes, output thread reads
    // The decode thread fills the ring, then sleeps until the output has drained it below this level
    // (40 %: 200 ms of the usual 500, with the sound server's queue behind it), woken by the read
    // that takes it there: one wake-up per refill, not a timer guessing when the level is low.
    const std::size_t refillBelow;

    // Output thread: takes decoded audio, and wakes the decode thread when the ring is below the mark.
    std::size_t readRing(float* stereo, std::size_t frames) {
        const std::size_t got = ring.read(stereo, frames);
        passLevelCheck();
        if (got > 0 && ring.available() < refillBelow)
            wakeDecoder();
        return got;
    }
    // Decode thread: sleeps until the ring is below the mark or `stop()` holds (after wakeDecoder()).
    template <typename Stop> void sleepUntilRefill(Stop stop) {
        std::unique_lock lock(decodeMutex_);
        decodeWake_.wait(lock, [&] {
            passLevelCheck();
            return stop() || ring.available() < refillBelow;
        });
    }
    // Any thread. Without a waiter it makes no system call: the output thread may call it each block.
    void wakeDecoder() {
        {
            // A decode thread between its test and its wait holds the mutex: this waits for it to sleep.
            std::lock_guard lock(decodeMutex_);
        }
        decodeWake_.notify_all();
    }

    std::atomic<bool> playing{false};     // written by control threads
    std::atomic<float> volume{1.0f};      // written by control threads
    std::atomic<bool> decoderDone{false}; // decode thread: everything is in the ring
    std::atomic<bool> ended{false};       // output thread: ended and played out
    std::atomic<bool> buffering{false};   // output thread: playing, but silent while it waits for data

    // Output thread only.
    std::vector<std::shared_ptr<fx::Effect>> chain;
    bool gated = true; // silent until prebufferReady()
    bool prebufferReady() const { return !prebuffer || prebuffered(); }
    float currentVolume = -1.0f; // < 0: not started yet (jump to the target)

private:
    // Both threads pass here between moving their index of the ring and reading the other's. The
    // read-modify-writes of one atomic are in one order, and the later one sees what came before
    // the earlier: the decode thread sees this block's read before it sleeps, or the output thread
    // sees the decode thread's last write (so the level it tests is then no lower than the truth,
    // and a wake-up it leaves out was not needed).
    void passLevelCheck() { levelCheck_.fetch_add(1, std::memory_order_acq_rel); }

    std::atomic<std::uint32_t> levelCheck_{0};
    std::mutex decodeMutex_; // held by the decode thread only to test the level and fall asleep
    std::condition_variable decodeWake_;
};

} // namespace tembrik::audio::mix
