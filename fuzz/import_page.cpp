// The radio-directory page the import reads: the bytes are the page as served. It is cut into
// stations and each one's name cleaned and logo path judged, the way the import does. Every station
// must have a key beginning with "=" and on one line, no more stations than asked for, and a name
// that is one line without control characters and no longer than any name from outside may be.
#include "import/StationBlocks.h"

#include "stations/OutsideName.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view Key = "http://playlist.test/playlist/radio.m3u?station";
constexpr std::size_t Limit = 20;

bool HasControl(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const PageStations found = ReadDirectoryPage(page, Key, Limit);
    if (found.stations.size() > Limit || found.leftOut < 0 ||
        (found.leftOut > 0 && found.stations.size() != Limit))
        std::abort();
    for (const PageStation& s : found.stations) {
        if (s.key.empty() || s.key.front() != '=' || s.key.find_first_of("\r\n") != std::string::npos)
            std::abort();
        // The name is Windows-1251: one byte a character.
        const std::string name = CleanStationName(s.name);
        if (HasControl(name) ||
            name.size() > static_cast<std::size_t>(tembrik::stations::MaxStationNameLength))
            std::abort();
        if (IsSafeLogoPath(s.logoPath) &&
            (s.logoPath.front() == '/' || s.logoPath.find("..") != std::string::npos ||
             HasControl(s.logoPath)))
            std::abort();
    }
    return 0;
}
