/*
 * Decides from a body's first bytes whether it is audio and in which format. Leading ID3v2 tags
 * are skipped, up to 1 MB. Container signatures are checked next, then MPEG and ADTS headers are
 * searched within kSniffWindow bytes. A header counts only when the next frame's header matches
 * it. While the body is incomplete, NeedMore is returned whenever more bytes could change the
 * verdict.
 */
#include "decode/Sniff.h"

#include "decode/FrameHeader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tembrik::audio::decode {
namespace {

constexpr std::size_t kMaxTagBytes = 1024 * 1024; // ID3 tags before the audio, all together

std::uint8_t at(std::string_view b, std::size_t i) {
    return static_cast<std::uint8_t>(b[i]);
}

// The size of the ID3v2 tag at i, 0 when there is none.
std::size_t id3Length(std::string_view b, std::size_t i) {
    // The size is four 7-bit groups, so a size byte with its top bit set rejects the tag, and the
    // footer flag adds 10 bytes. Example: size bytes 00 00 02 01 give (2 << 7) | 1 = 257, a
    // 267-byte tag.
    if (i + 10 > b.size() || b.substr(i, 3) != "ID3" || at(b, i + 3) == 0xFF || at(b, i + 4) == 0xFF)
        return 0;
    std::size_t size = 0;
    for (std::size_t k = 6; k < 10; ++k) {
        if (at(b, i + k) & 0x80)
            return 0;
        size = (size << 7) | at(b, i + k);
    }
    return 10 + size + ((at(b, i + 5) & 0x10) ? 10 : 0);
}

// The checks run from the most specific to the least. A start that is only whitespace counts as
// text, because all_of over an empty range is true. Bytes from 0x20 up, non-ASCII included, count
// as text characters.
std::string describe(std::string_view b) {
    if (b.empty())
        return "an empty body";
    if (b.size() >= 2 && at(b, 0) == 0x1F && at(b, 1) == 0x8B)
        return "gzip data";
    if (std::all_of(b.begin(), b.end(), [](char c) { return c == '\0'; }))
        return "zeros";
    std::string_view start = b.substr(0, 512);
    while (!start.empty() &&
           (start.front() == ' ' || start.front() == '\r' || start.front() == '\n' || start.front() == '\t'))
        start.remove_prefix(1);
    if (!start.empty() && start.front() == '<')
        return "a web page or XML";
    bool text = std::all_of(start.begin(), start.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x20 || c == '\r' || c == '\n' || c == '\t';
    });
    if (text)
        return "text";
    return "no audio frames in the first " + (b.size() >= kSniffWindow
                                                  ? std::to_string(kSniffWindow / 1024) + " KB"
                                                  : std::to_string(b.size()) + " bytes");
}

Sniffed found(const char* format, std::size_t offset) {
    return {Sniffed::Verdict::Audio, format, offset, {}};
}

} // namespace

Sniffed sniffAudio(std::string_view b, bool complete) {
    const Sniffed needMore{Sniffed::Verdict::NeedMore, {}, 0, {}};
    std::size_t start = 0;
    while (std::size_t tag = id3Length(b, start)) {
        start += tag;
        if (start > kMaxTagBytes)
            return {Sniffed::Verdict::NotAudio, {}, 0, "ID3 tags larger than 1 MB"};
    }
    if (start + 10 > b.size() && !complete)
        return needMore; // maybe another tag, maybe a signature
    // Container signatures are looked for only when no ID3 tag comes first. fLaC is also accepted
    // after tags, and is reported at offset 0.
    if (start == 0) {
        static const unsigned char asfGuid[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
        if (b.substr(0, 4) == "OggS")
            return found("ogg", 0);
        if (b.size() >= sizeof asfGuid && std::memcmp(b.data(), asfGuid, sizeof asfGuid) == 0)
            return found("asf", 0);
        if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE")
            return found("wav", 0);
        if (b.substr(0, 4) == "\x1A\x45\xDF\xA3")
            return found("matroska", 0);
    }
    if (b.substr(start, 4) == "fLaC")
        return found("flac", 0);

    const std::size_t end = std::min(b.size(), start + kSniffWindow);
    // A 0xFF byte starts a candidate, and MPEG is tried first. An ADTS header has a zero layer
    // field, which mpegFrameLength rejects, so ADTS frames fall through to adtsFrameLength instead
    // of being read as MPEG.
    for (std::size_t i = start; i < end; ++i) {
        if (at(b, i) != 0xFF)
            continue;
        const char* format = "mp3";
        std::size_t length = mpegFrameLength(b, i);
        if (length == 0) {
            format = "aac";
            length = adtsFrameLength(b, i);
        }
        if (length == 0)
            continue;
        const std::size_t next = i + length;
        // The next header's 7 bytes are not all present. A complete body that ends exactly at this
        // frame is one frame of audio, and an incomplete body waits for more; otherwise the scan
        // moves on.
        if (next + 7 > b.size()) {
            if (complete && next == b.size())
                return found(format, i); // a single frame is the whole body
            if (!complete)
                return needMore;
            continue;
        }
        // The format's first letter tells "mp3" from "aac".
        const bool confirmed = format[0] == 'm' ? mpegFrameLength(b, next) != 0 && sameMpegStream(b, i, next)
                                                : adtsFrameLength(b, next) != 0 && sameAdtsStream(b, i, next);
        if (confirmed)
            return found(format, i);
    }
    // NeedMore is returned only while the window after the tags is not yet full.
    if (!complete && b.size() < start + kSniffWindow)
        return needMore;
    return {Sniffed::Verdict::NotAudio, {}, 0, describe(b.substr(start, kSniffWindow))};
}

} // namespace tembrik::audio::decode
