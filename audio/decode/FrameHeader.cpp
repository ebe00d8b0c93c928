/*
 * Reads MPEG audio and ADTS frame headers at a byte position. The two length functions check a
 * header and return its frame's byte length, or 0 for anything they reject. The two comparison
 * functions read header bytes without a bounds check, so callers pass only positions that a length
 * function has already accepted.
 */
#include "decode/FrameHeader.h"

#include <cstdint>

namespace tembrik::audio::decode {
namespace {

std::uint8_t at(std::string_view b, std::size_t i) {
    return static_cast<std::uint8_t>(b[i]);
}

} // namespace

std::size_t mpegFrameLength(std::string_view b, std::size_t i) {
    // A zero return means "not a header" to every caller, so each rejection returns 0 rather than
    // failing.
    if (i + 4 > b.size() || at(b, i) != 0xFF || (at(b, i + 1) & 0xE0) != 0xE0)
        return 0;
    const int version = (at(b, i + 1) >> 3) & 3; // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const int layer = (at(b, i + 1) >> 1) & 3;   // 1: III, 2: II, 3: I
    const int rateIndex = at(b, i + 2) >> 4;
    const int freqIndex = (at(b, i + 2) >> 2) & 3;
    const int padding = (at(b, i + 2) >> 1) & 1;
    // Reserved field values reject the header: version code 1, layer code 0, bit-rate indexes 0
    // and 15, sample-rate index 3, and the value 2 in the low two bits of the fourth byte.
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3 ||
        (at(b, i + 3) & 3) == 2)
        return 0;
    static const int kbps[2][3][16] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG-1 layer I
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // layer II
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},    // layer III
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},    // MPEG-2/2.5 layer I
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},         // layer II
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};       // layer III
    static const int hz[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    // MPEG-2 halves and MPEG-2.5 quarters the base rate, so index 0 gives 44100, 22050 or 11025
    // Hz; 3 - layer then maps layers I, II and III to table rows 0, 1 and 2.
    const int sampleRate = hz[freqIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitRate = kbps[mpeg1 ? 0 : 1][3 - layer][rateIndex] * 1000;
    if (layer == 3)
        return static_cast<std::size_t>((12 * bitRate / sampleRate + padding) * 4);
    const int perSample = layer == 1 && !mpeg1 ? 72 : 144;
    return static_cast<std::size_t>(perSample * bitRate / sampleRate + padding);
}

bool sameMpegStream(std::string_view b, std::size_t i, std::size_t j) {
    // Version, layer and sample rate stay; bit rate and padding may change frame to frame.
    return (at(b, i + 1) & 0xFE) == (at(b, j + 1) & 0xFE) && (at(b, i + 2) & 0x0C) == (at(b, j + 2) & 0x0C);
}

std::size_t adtsFrameLength(std::string_view b, std::size_t i) {
    if (i + 7 > b.size() || at(b, i) != 0xFF || (at(b, i + 1) & 0xF6) != 0xF0)
        return 0;
    if (((at(b, i + 2) >> 2) & 0x0F) > 12) // sampling frequency index
        return 0;
    // The 13-bit length spans bytes 3 to 5 and includes the header. The header is 7 bytes, or 9
    // when the protection bit is clear, and a length that is not above it is refused.
    const std::size_t length = (static_cast<std::size_t>(at(b, i + 3) & 3) << 11) |
                               (static_cast<std::size_t>(at(b, i + 4)) << 3) | (at(b, i + 5) >> 5);
    const std::size_t header = (at(b, i + 1) & 1) ? 7 : 9;
    return length > header ? length : 0;
}

bool sameAdtsStream(std::string_view b, std::size_t i, std::size_t j) {
    // Version, protection, profile, sample rate and channels are fixed for a stream.
    return at(b, i + 1) == at(b, j + 1) && (at(b, i + 2) & 0xFD) == (at(b, j + 2) & 0xFD) &&
           (at(b, i + 3) & 0xC0) == (at(b, j + 3) & 0xC0);
}

} // namespace tembrik::audio::decode
