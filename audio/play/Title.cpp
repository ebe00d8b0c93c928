/*
 * Turns a stream's metadata tag into a line fit to print: cutTitle slices out the quoted title,
 * toUtf8 settles its encoding, and eventText removes control characters. The checks in eventText
 * read UTF-8 byte pairs, so text goes through toUtf8 first.
 */
#include "Title.h"

#include "tembrik/platform/Cp1251.h"

#include <cstdint>

namespace tembrik::play {

std::optional<std::string> cutTitle(std::string_view tag) {
    constexpr std::string_view kStart = "StreamTitle='";
    auto start = tag.find(kStart);
    if (start == std::string_view::npos)
        return std::nullopt;
    start += kStart.size();
    // The search starts after the opening quote. With no closing "';" the title runs to the end of
    // the tag, so "StreamTitle='Abc" gives "Abc".
    auto end = tag.find("';", start);
    return std::string(
        tag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string toUtf8(std::string_view text) {
    return platform::isValidUtf8(text) ? std::string(text) : platform::cp1251ToUtf8(text);
}

std::string eventText(std::string_view utf8) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    // This is only a first guess at the size: each replaced byte adds three bytes, so the output
    // can grow past the input.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\r' || c == '\n' || c == '\t') {
            out += ' ';
        } else if (c < 0x20 || c == 0x7F) {
            out += kReplacement;
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out += kReplacement; // U+0080..U+009F
            // Skips the pair's second byte, so one two-byte C1 control gives a single replacement
            // and no stray continuation byte.
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace tembrik::play
