// Ogg's framing, read from a station's bytes for song recording: pages checked by their CRC, the
// header packets of one logical stream, and the title its Vorbis or Opus comment header names.
// On an Ogg station each song is a link of a chain: a new logical stream, whose first page (BOS)
// carries its identification header and whose next packet is its comment header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tembrik::audio::songs {

// The longest page there can be: header, 255 lacing values, 255 segments of 255 bytes.
inline constexpr std::size_t kMaxOggPage = 27 + 255 + 255 * 255;

struct OggPage {
    std::size_t length = 0;     // header, lacing values and body
    bool continued = false;     // its first segment goes on a packet begun on an earlier page
    bool firstOfStream = false; // BOS: the first page of a logical stream
    std::uint32_t serial = 0;
    std::string_view lacing; // one value per segment; below 255 ends a packet
    std::string_view body;
};

enum class PageRead {
    Page,     // `page` is filled
    NotAPage, // no page starts at the offset (no capture pattern, another version, a wrong CRC)
    NeedMore, // it may be one: more bytes are needed to tell
};

// Ogg's CRC of a whole page, its own CRC field (bytes 22 to 25) counted as zero.
std::uint32_t oggPageCrc(std::string_view page);

// Reads the page at `offset` of `bytes`; the views of `page` point into `bytes`.
PageRead readOggPage(std::string_view bytes, std::size_t offset, OggPage& page);

enum class OggCodec { Vorbis, Opus, Other };

// The codec an identification header (the first packet of a logical stream) names.
OggCodec oggCodec(std::string_view identification);

// The first two packets of one logical stream, gathered from its pages; pages of other streams are
// passed over. Bounded: a comment header with a large picture in it may span many pages.
class OggHeaderPackets {
public:
    explicit OggHeaderPackets(std::uint32_t serial) : serial_(serial) {}
    void add(const OggPage& page);
    bool complete() const { return packets_.size() >= 2; }
    // More than `kLimit` bytes went by without the two packets.
    bool overLimit() const { return overLimit_; }
    const std::string& identification() const { return packets_.at(0); }
    const std::string& comments() const { return packets_.at(1); }

    static constexpr std::size_t kLimit = 4 * 1024 * 1024;

private:
    std::uint32_t serial_;
    std::vector<std::string> packets_;
    std::string partial_;
    std::size_t seen_ = 0;
    bool overLimit_ = false;
};

// The ARTIST and TITLE a comment header names (the first of each, keys in any case); nullopt for a
// packet that is not a comment header of `codec` or does not hold together.
struct OggCredits {
    std::string artist;
    std::string title;
};
std::optional<OggCredits> oggCommentCredits(OggCodec codec, std::string_view packet);

} // namespace tembrik::audio::songs
