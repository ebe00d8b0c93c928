/*
 * Holds one constinit module entry for the FFmpeg decoder module and hands out its open function;
 * the lookup and any error text come from the entry's get().
 */
#include "decode/FfmpegModule.h"

#include "tembrik/platform/ProgramModule.h"

namespace tembrik::audio::decode {
namespace {

constinit platform::ModuleEntry<FfmpegOpen>
    ffmpeg({"TEMBRIK_FFMPEG_MODULE", TEMBRIK_FFMPEG_MODULE_NAME, TEMBRIK_FFMPEG_MODULE_BUILD_PATH},
           "tembrik_ffmpeg_module_abi", kFfmpegModuleAbi, "tembrik_ffmpeg_open",
           "this format needs the FFmpeg decoder module");

} // namespace

FfmpegOpen ffmpegModule(std::string& error) {
    return ffmpeg.get(error);
}

} // namespace tembrik::audio::decode
