// The sound server's output opened ahead of the engine's init(). A program has other work to do
// before it plays (the desktop player builds its window); loading the PulseAudio module and
// connecting to the server take some milliseconds of waiting for the dynamic loader and the server,
// which a thread of their own spends beside that work. init() then takes the output ready, or
// waits for the rest.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "out/Output.h"

namespace tembrik::audio::out {

// Starts, once per process, loading the module and then opening an output for `config` on a thread
// of its own. Later calls do nothing. The thread is joined at exit, and an output nobody took is
// closed then.
void prepareOutput(const PulseConfig& config);

// What a preparation gave: an open output, or none and the reason.
struct PreparedOutput {
    std::unique_ptr<Output> output;
    std::string error;
};

// The preparation's result when it was started for a config equal to `config` (the connection
// time-out aside) and nobody has taken it yet, waiting for it to finish; once. std::nullopt
// otherwise: the caller opens its own output. A preparation for another config is closed here,
// since nobody will take it.
std::optional<PreparedOutput> takePreparedOutput(const PulseConfig& config);

} // namespace tembrik::audio::out
