#include "import/StationBlocks.h"

#include "import/ImportSites.h"
#include "import/TextCut.h"

#include "stations/OutsideName.h"
#include "tembrik/platform/Cp1251.h"

namespace {

// CR, LF and NUL would split or cut a station file's line.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return text;
}

} // namespace

PageStations ParseStationBlocks(std::string_view section, std::string_view keyMarker, std::size_t limit,
                                const std::atomic<bool>* cancel) {
    const PageMarkers& m = Markers();
    constexpr std::size_t None = std::string_view::npos;
    PageStations found;
    // Every search goes on from where the last one of its kind stopped, so each byte is looked at a
    // bounded number of times. The first block end after a block's start is kept until a later
    // block starts beyond it: many unclosed blocks share one end, found once.
    std::size_t end = 0;
    bool endKnown = false;
    std::size_t start = section.find(m.blockStart);
    while (start != None) {
        if (cancel && cancel->load())
            break;
        const std::size_t body = start + m.blockStart.size();
        const std::size_t next = section.find(m.blockStart, body);
        if (!endKnown || (end != None && end < body)) {
            end = section.find(m.blockEnd, body);
            endKnown = true;
        }
        const bool wellFormed = end != None && end < next;
        if (wellFormed) {
            const std::string_view block = section.substr(body, end - body);
            std::string key = TextBetween(keyMarker, m.keyEnd, block);
            if (!key.empty() && key.front() == '=') {
                if (found.stations.size() < limit)
                    found.stations.push_back({OneLine(std::move(key)),
                                              TextBetween(m.logoStart, m.logoEnd, block),
                                              TextBetween(m.nameStart, m.nameEnd, block)});
                else
                    ++found.leftOut;
            }
        }
        start = next;
    }
    return found;
}

PageStations ReadDirectoryPage(std::string_view page, std::string_view keyMarker, std::size_t limit,
                               const std::atomic<bool>* cancel) {
    const PageMarkers& m = Markers();
    const std::string text = tembrik::platform::utf8ToCp1251(page);
    const std::string section = TextBetween(m.sectionStart, m.sectionEnd, text);
    return ParseStationBlocks(section, keyMarker, limit, cancel);
}

std::string CleanStationName(const std::string& name) {
    using tembrik::platform::cp1251ToUtf8;
    using tembrik::platform::utf8ToCp1251;
    std::string clean = ReplaceAllText(name, "&laquo;", "");
    clean = ReplaceAllText(clean, "&raquo;", "");
    clean = ReplaceAllText(clean, "&#1110;", "i");
    return utf8ToCp1251(tembrik::stations::CleanOutsideName(cp1251ToUtf8(clean)));
}

bool IsSafeLogoPath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos)
        return false;
    // Control characters would change the request line rather than name a file.
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}
