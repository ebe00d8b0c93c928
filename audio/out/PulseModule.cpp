#include "out/PulseModule.h"

#include <thread>

#include "common/ThreadName.h"
#include "tembrik/platform/ProgramModule.h"

namespace tembrik::audio::out {
namespace {

constinit platform::ModuleEntry<PulseOpen>
    pulse({"TEMBRIK_PULSE_MODULE", TEMBRIK_PULSE_MODULE_NAME, TEMBRIK_PULSE_MODULE_BUILD_PATH},
          "tembrik_pulse_module_abi", kPulseModuleAbi, "tembrik_pulse_open",
          "sound needs the PulseAudio output module");

} // namespace

PulseOpen pulseModule(std::string& error) {
    return pulse.get(error);
}

void preloadPulseModule() {
    // A function-local static: its destructor joins the thread when the process exits, so a load
    // still under way then is never cut off in the middle of dlopen().
    static std::jthread loader([] {
        common::nameThisThread("audio-preload");
        std::string error;
        pulseModule(error); // a failure is reported again when the engine asks
    });
}

} // namespace tembrik::audio::out
