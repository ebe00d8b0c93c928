// An Ogg station's stream as song recording reads it: every page the input holds is given a right
// CRC (or the fuzzer would rarely get past it), the first byte chooses the size of the pieces the
// network delivers, and every title is heard at the end. Each song kept must be bytes of the stream.
#include "songs/SongRecorder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using tembrik::audio::songs::oggPageCrc;

void fixCrcs(std::string& b) {
    for (std::size_t at = b.find("OggS"); at != std::string::npos; at = b.find("OggS", at + 1)) {
        if (b.size() - at < 27)
            break;
        const std::size_t segments = static_cast<unsigned char>(b[at + 26]);
        if (b.size() - at < 27 + segments)
            break;
        std::size_t length = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i)
            length += static_cast<unsigned char>(b[at + 27 + i]);
        if (b.size() - at < length)
            continue;
        const std::uint32_t crc = oggPageCrc(std::string_view(b).substr(at, length));
        for (int k = 0; k < 4; ++k)
            b[at + 22 + static_cast<std::size_t>(k)] = static_cast<char>((crc >> (8 * k)) & 0xFF);
    }
}

const std::string& folder() {
    static const std::string path = [] {
        char name[] = "/tmp/tembrik-fuzz-ogg-XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t piece = std::size_t{data[0]} * 16 + 1;
    std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    fixCrcs(stream);

    std::vector<std::string> kept;
    tembrik::audio::SongOptions options;
    options.folder = folder();
    options.kept = [&kept](const std::string& path) { kept.push_back(path); };
    std::string error;
    auto recorder = tembrik::audio::songs::SongRecorder::create(tembrik::audio::songs::FrameKind::Ogg,
                                                                options, std::nullopt, error);
    if (!recorder)
        std::abort();
    for (std::size_t at = 0; at < stream.size(); at += piece)
        recorder->bytes(stream.data() + at, std::min(piece, stream.size() - at), at);
    recorder->heard(stream.size());
    recorder->close();
    for (const auto& path : kept) {
        std::ifstream in(path, std::ios::binary);
        const std::string song((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (song.empty() ||
            std::search(stream.begin(), stream.end(), song.begin(), song.end()) == stream.end())
            std::abort();
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ec))
        std::filesystem::remove(entry.path(), ec);
    return 0;
}
