#include "out/PreparedOutput.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/ThreadName.h"
#include "out/PulseModule.h"

namespace tembrik::audio::out {
namespace {

bool SameOutput(const PulseConfig& a, const PulseConfig& b) {
    return a.sampleRate == b.sampleRate && a.applicationName == b.applicationName && a.server == b.server &&
           a.sinkName == b.sinkName;
}

// One per process. The preparing thread writes the result; whoever takes it reads it after `done`;
// both under `mutex`.
struct Preparation {
    std::mutex mutex;
    std::condition_variable finished;
    bool started = false;
    bool done = false;
    bool taken = false;
    PulseConfig config;
    PreparedOutput result;
    // Last member: destroyed first at exit, so the thread has ended before the result it writes
    // goes, and a load still under way is never cut off in the middle of dlopen().
    std::jthread thread;
};

Preparation& TheOne() {
    static Preparation preparation;
    return preparation;
}

} // namespace

void prepareOutput(const PulseConfig& config) {
    Preparation& p = TheOne();
    std::lock_guard lock(p.mutex);
    if (p.started)
        return;
    p.started = true;
    p.config = config;
    p.thread = std::jthread([&p, config] {
        common::nameThisThread("audio-preload");
        PreparedOutput result;
        if (PulseOpen open = pulseModule(result.error))
            result.output.reset(open(config, result.error));
        std::lock_guard done(p.mutex);
        p.result = std::move(result);
        p.done = true;
        p.finished.notify_all();
    });
}

std::optional<PreparedOutput> takePreparedOutput(const PulseConfig& config) {
    Preparation& p = TheOne();
    std::unique_lock lock(p.mutex);
    if (!p.started || p.taken)
        return std::nullopt;
    p.finished.wait(lock, [&p] { return p.done; });
    p.taken = true;
    PreparedOutput result = std::move(p.result);
    if (!SameOutput(p.config, config))
        return std::nullopt; // `result` closes the output nobody will use
    return result;
}

} // namespace tembrik::audio::out
