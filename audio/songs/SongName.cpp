/*
 * Turns a station's title into file names: songFileStem replaces characters a name cannot hold,
 * cuts the result to a byte limit at a character boundary and trims spaces and dots, and
 * numberedName adds a number and an extension to that stem.
 */
#include "songs/SongName.h"

namespace tembrik::audio::songs {
namespace {

// Room left in a 255-byte name for " (9999)", ".aac" and the like.
constexpr std::size_t kMaxStemBytes = 230;

bool forbidden(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
           c == '<' || c == '>' || c == '|';
}

bool trimmed(char c) {
    return c == ' ' || c == '.';
}

} // namespace

std::string songFileStem(std::string_view title) {
    std::string stem;
    stem.reserve(title.size());
    for (char c : title)
        stem += forbidden(static_cast<unsigned char>(c)) ? '_' : c;
    if (stem.size() > kMaxStemBytes) {
        std::size_t cut = kMaxStemBytes;
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut lands on a character's
        // first byte: if byte 230 continues a character begun at 229, the stem keeps 229 bytes.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        stem.resize(cut);
    }
    // An empty title, or one of only spaces and dots, finds nothing here.
    const auto first = stem.find_first_not_of(" .");
    if (first == std::string::npos)
        return "_";
    std::size_t last = stem.size();
    while (last > first && trimmed(stem[last - 1]))
        --last;
    return stem.substr(first, last - first);
}

std::string numberedName(const std::string& stem, int n, std::string_view extension) {
    std::string name = stem;
    if (n > 1)
        name += " (" + std::to_string(n) + ")";
    name += extension;
    return name;
}

} // namespace tembrik::audio::songs
