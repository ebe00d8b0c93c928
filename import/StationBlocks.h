#pragma once
// Cutting the stations out of the directory page. Pure functions of the page's text: any thread.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One station as the page lists it, Windows-1251 text as cut.
struct PageStation {
    std::string key;      // the text after the playlist address prefix, beginning with "="
    std::string logoPath; // site-relative, without its leading "/"
    std::string name;     // as written on the page
};

struct PageStations {
    std::vector<PageStation> stations; // in page order, at most the limit asked for
    int leftOut = 0;                   // accepted blocks beyond the limit, counted, not kept
};

// The stations of a station section: one per well-formed block (a block start whose block end comes
// before the next block start) with a key beginning with "=", in page order. An unclosed block or
// one holding another block's start is no station: taking it would cut across the next block and
// give its key to a copy. Blocks without such a key take no place. Linear in the section's length,
// however the blocks are laid out. A set `cancel` ends the cut early with what it has.
PageStations ParseStationBlocks(std::string_view section, std::string_view keyMarker, std::size_t limit,
                                const std::atomic<bool>* cancel = nullptr);

// The stations of the directory page as served (UTF-8): decoded into Windows-1251, the station
// section cut out, and its blocks cut as above. Linear in the page's length.
PageStations ReadDirectoryPage(std::string_view page, std::string_view keyMarker, std::size_t limit,
                               const std::atomic<bool>* cancel = nullptr);

// The station's name as its file's line 2 (Windows-1251 in and out): the page's entities for
// quotation marks removed, "&#1110;" as the Latin letter i, and then cleaned as every name from
// outside is (line breaks as spaces, control characters removed, cut to the longest name).
std::string CleanStationName(const std::string& name);

// True when the logo path cut from the page stays on the directory site once appended to its root:
// not empty, not starting with "/", holding no ".." and no control character.
bool IsSafeLogoPath(const std::string& path);
