/*
 * Reads Ogg pages from a byte buffer and takes artist and title from a Vorbis or Opus comment
 * packet. readOggPage checks one page at a given offset: capture pattern, version, lengths and
 * CRC. It returns NeedMore when the buffer ends inside a page, so the caller can append bytes and
 * try again. The page it fills holds views into the caller's bytes. OggHeaderPackets joins lacing
 * segments of one serial into packets, and oggCodec and oggCommentCredits then read those packets.
 */
#include "songs/OggPages.h"

#include <array>
#include <cctype>

namespace tembrik::audio::songs {
namespace {

// Capture pattern, version, flags, granule, serial, sequence, CRC and segment count; the lacing
// table starts at byte 27.
constexpr std::size_t kHeader = 27; // fixed part of a page header
constexpr unsigned char kContinued = 0x01;
constexpr unsigned char kFirstOfStream = 0x02;

std::uint32_t little32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Ogg's CRC-32: polynomial 0x04C11DB7, most significant bit first, no reflection, start 0.
const std::array<std::uint32_t, 256>& crcTable() {
    // Built once, on first use. Entry i is the byte i shifted through the polynomial eight times.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    return table;
}

} // namespace

std::uint32_t oggPageCrc(std::string_view page) {
    const auto& table = crcTable();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Bytes 22 to 25 hold the stored CRC, so they count as zero here, as they were when the
        // checksum was made.
        const auto byte = (i >= 22 && i < 26) ? 0u : static_cast<unsigned char>(page[i]);
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

namespace {

bool startsWith(std::string_view b, std::string_view prefix) {
    return b.substr(0, prefix.size()) == prefix;
}

// The key must be written in upper case. Only the comment's side is upper-cased, so "artist=X" and
// "Artist=X" both match "ARTIST". A comment with nothing before '=' at that place does not match.
bool keyIs(std::string_view comment, std::string_view key) {
    if (comment.size() <= key.size() || comment[key.size()] != '=')
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(comment[i])) != key[i])
            return false;
    }
    return true;
}

} // namespace

PageRead readOggPage(std::string_view bytes, std::size_t offset, OggPage& page) {
    // An offset past the end gives an empty view, which then counts as NeedMore.
    const std::string_view b = offset <= bytes.size() ? bytes.substr(offset) : std::string_view{};
    constexpr std::string_view kCapture = "OggS";
    if (b.size() < kCapture.size())
        return kCapture.starts_with(b) ? PageRead::NeedMore : PageRead::NotAPage;
    if (!startsWith(b, kCapture))
        return PageRead::NotAPage;
    if (b.size() < kHeader)
        return PageRead::NeedMore;
    if (b[4] != 0)
        return PageRead::NotAPage; // only version 0 exists
    const std::size_t segments = static_cast<unsigned char>(b[26]);
    if (b.size() < kHeader + segments)
        return PageRead::NeedMore;
    std::size_t bodyLength = 0;
    for (std::size_t i = 0; i < segments; ++i)
        bodyLength += static_cast<unsigned char>(b[kHeader + i]);
    // For example, lacing values 255, 255 and 10 give a body of 520 bytes and a page length of 27
    // + 2 + 520 = 549.
    const std::size_t length = kHeader + segments + bodyLength;
    if (b.size() < length)
        return PageRead::NeedMore;
    // A CRC mismatch is treated like bytes that are not a page, so the caller can look for the
    // next capture pattern.
    if (oggPageCrc(b.substr(0, length)) != little32(b, 22))
        return PageRead::NotAPage;
    const auto flags = static_cast<unsigned char>(b[5]);
    page.length = length;
    page.continued = (flags & kContinued) != 0;
    page.firstOfStream = (flags & kFirstOfStream) != 0;
    page.serial = little32(b, 14);
    page.lacing = b.substr(kHeader, segments);
    page.body = b.substr(kHeader + segments, bodyLength);
    return PageRead::Page;
}

OggCodec oggCodec(std::string_view identification) {
    if (startsWith(identification, std::string_view("\x01vorbis", 7)))
        return OggCodec::Vorbis;
    if (startsWith(identification, "OpusHead"))
        return OggCodec::Opus;
    return OggCodec::Other;
}

void OggHeaderPackets::add(const OggPage& page) {
    // Pages of other streams are ignored. Once the byte limit is passed, no more pages are added.
    if (page.serial != serial_ || complete() || overLimit_)
        return;
    if (!page.continued)
        partial_.clear(); // a packet left unfinished is lost; the next one starts here
    std::size_t at = 0;
    for (const char value : page.lacing) {
        const auto size = static_cast<unsigned char>(value);
        partial_.append(page.body.substr(at, size));
        at += size;
        // A lacing value below 255 ends a packet. A value of 255 means the packet goes on, into
        // the next segment or the next page.
        if (size < 255) {
            packets_.push_back(std::move(partial_));
            partial_.clear();
            // Stops as soon as complete() holds, so later packets on the same page are not kept.
            if (complete())
                return;
        }
    }
    seen_ += page.length;
    // Only pages that were used whole count toward the limit; the page that completes the set
    // returns early, before this.
    overLimit_ = seen_ > kLimit;
}

std::optional<OggCredits> oggCommentCredits(OggCodec codec, std::string_view packet) {
    std::string_view rest;
    if (codec == OggCodec::Vorbis && startsWith(packet, std::string_view("\x03vorbis", 7))) {
        rest = packet.substr(7);
    } else if (codec == OggCodec::Opus && startsWith(packet, "OpusTags")) {
        rest = packet.substr(8);
    } else {
        return std::nullopt;
    }
    // A length-prefixed string; false when it runs past the packet.
    auto take = [&rest](std::string_view& out) {
        if (rest.size() < 4)
            return false;
        const std::uint32_t length = little32(rest, 0);
        // Written as a subtraction so that a huge length cannot overflow. rest has at least four
        // bytes at this point.
        if (length > rest.size() - 4)
            return false;
        out = rest.substr(4, length);
        rest.remove_prefix(4 + length);
        return true;
    };
    std::string_view vendor;
    if (!take(vendor) || rest.size() < 4)
        return std::nullopt;
    const std::uint32_t count = little32(rest, 0);
    rest.remove_prefix(4);
    OggCredits credits;
    bool artist = false, title = false;
    // count comes from the packet itself. A count larger than the strings present fails at take,
    // so it never reads past the packet.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view comment;
        if (!take(comment))
            return std::nullopt;
        // Only the first ARTIST and the first TITLE are kept. substr(7) and substr(6) skip the key
        // and the '='.
        if (!artist && keyIs(comment, "ARTIST")) {
            credits.artist = comment.substr(7);
            artist = true;
        } else if (!title && keyIs(comment, "TITLE")) {
            credits.title = comment.substr(6);
            title = true;
        }
    }
    return credits;
}

} // namespace tembrik::audio::songs
