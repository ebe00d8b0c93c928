// The frame headers of MPEG audio (layers I-III) and ADTS (AAC): a frame's length from its header, and
// whether two headers belong to one stream. Used to recognise a stream's format and to cut it between
// frames.
#pragma once

#include <cstddef>
#include <string_view>

namespace tembrik::audio::decode {

// Length of the MPEG audio frame whose header starts at i (0: not a header, or fewer than 4 bytes).
std::size_t mpegFrameLength(std::string_view b, std::size_t i);
// The headers at i and j have one version, layer and sample rate.
bool sameMpegStream(std::string_view b, std::size_t i, std::size_t j);

// Length of the ADTS frame whose header starts at i (0: not a header, or fewer than 7 bytes).
std::size_t adtsFrameLength(std::string_view b, std::size_t i);
// The headers at i and j have one version, protection, profile, sample rate and channel layout.
bool sameAdtsStream(std::string_view b, std::size_t i, std::size_t j);

} // namespace tembrik::audio::decode
