#include "songs/Id3Tag.h"

#include <cstdint>

namespace tembrik::audio::songs {
namespace {

// ID3v2 sizes are "synchsafe": 28 bits in four bytes of seven, so no size byte looks like frame sync.
void appendSynchsafe(std::string& out, std::size_t size) {
    for (int shift = 21; shift >= 0; shift -= 7)
        out += static_cast<char>((size >> shift) & 0x7F);
}

void appendTextFrame(std::string& out, std::string_view id, std::string_view text) {
    out += id;
    appendSynchsafe(out, text.size() + 1);
    out += '\0'; // no frame flags
    out += '\0';
    out += '\x03'; // UTF-8
    out += text;
}

} // namespace

SongCredits splitTitle(std::string_view title) {
    constexpr std::string_view kDash = " - ";
    const auto dash = title.find(kDash);
    if (dash == std::string_view::npos || dash == 0 || dash + kDash.size() == title.size())
        return {{}, std::string(title)};
    return {std::string(title.substr(0, dash)), std::string(title.substr(dash + kDash.size()))};
}

std::string id3v2Tag(std::string_view title) {
    const SongCredits credits = splitTitle(title);
    std::string frames;
    appendTextFrame(frames, "TIT2", credits.title);
    if (!credits.artist.empty())
        appendTextFrame(frames, "TPE1", credits.artist);
    std::string tag = "ID3";
    tag += '\x04'; // version 2.4.0
    tag += '\0';
    tag += '\0'; // no flags
    appendSynchsafe(tag, frames.size());
    return tag + frames;
}

} // namespace tembrik::audio::songs
