/*
 * Hands out the PulseAudio module's open entry through one constinit module entry, given the
 * override variable, two file names, the ABI symbol and value, and the entry symbol.
 */
#include "out/PulseModule.h"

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

} // namespace tembrik::audio::out
