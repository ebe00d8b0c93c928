// A station search answer from the Radio Browser directory (JSON), read as Find stations reads it.
// Every station kept must have a playable address of at most 2048 characters, and every text one
// line without control characters or bidirectional overrides, within its length.
#include "directory/RadioBrowser.h"

#include "stations/OutsideName.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool Clean(const std::string& text, int maxLength) {
    const QList<uint> characters = QString::fromStdString(text).toUcs4();
    if (characters.size() > maxLength)
        return false;
    for (const uint c : characters) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029)
            return false;
    }
    return true;
}

bool Playable(const std::string& url) {
    return url.size() <= 2048 && (url.starts_with("http://") || url.starts_with("https://")) &&
           url.find_first_of(" \r\n") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tembrik::directory;
    const SearchResult r = ParseSearchAnswer(std::string(reinterpret_cast<const char*>(data), size));
    if (!r.ok && !r.stations.empty())
        std::abort();
    for (const FoundStation& s : r.stations) {
        if (!Playable(s.url) || (!s.favicon.empty() && !Playable(s.favicon)))
            std::abort();
        if (!Clean(s.name, tembrik::stations::MaxStationNameLength) || !Clean(s.tags, 300) ||
            !Clean(s.countryCode, 300) || !Clean(s.codec, 300) || !Clean(s.uuid, 300))
            std::abort();
    }
    return 0;
}
