// The PulseAudio back-end lives in a module of its own (tembrik-audio-pulse.so beside the program).
// libpulse brings some twenty libraries with it (its common part links libsndfile and the codecs
// that needs), and a library linked to the program is mapped and relocated before main() runs, ahead
// of everything the first window needs. As a module it is loaded where the process chooses: the
// program starts loading it on a thread of its own at once (preloadPulseModule), beside the building
// of its window, and the engine takes it when it opens its output.
#pragma once

#include <string>

#include "out/Output.h"

#define TEMBRIK_PULSE_EXPORT __attribute__((visibility("default")))

namespace tembrik::audio::out {

// Raised whenever the types the module and the library share (Output, PulseConfig) change: a module
// from another build is refused instead of called.
constexpr int kPulseModuleAbi = 1;

// The module's entry: connects to the sound server; nullptr with the reason in `error`. The caller
// owns the result.
using PulseOpen = Output* (*)(const PulseConfig& config, std::string& error);

// The module's entry, loading the module on the first call (any thread; a load under way on
// another thread is waited for). nullptr when it cannot be loaded, with the reason in `error`. The
// environment variable TEMBRIK_PULSE_MODULE names another file.
PulseOpen pulseModule(std::string& error);

} // namespace tembrik::audio::out
