// The ID3v2 tag at the start of a song's MP3 (or AAC) file: version 2.4, text in UTF-8. A title
// "Artist - Title" (split at its first " - ") gives TPE1 the artist and TIT2 the title; any other
// title goes whole into TIT2.
#pragma once

#include <string>
#include <string_view>

namespace tembrik::audio::songs {

struct SongCredits {
    std::string artist; // empty when the title names none
    std::string title;
};

SongCredits splitTitle(std::string_view title);

// The whole tag (header and frames, no padding) for a UTF-8 title.
std::string id3v2Tag(std::string_view title);

} // namespace tembrik::audio::songs
