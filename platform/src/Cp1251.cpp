#include "tembrik/platform/Cp1251.h"

#include <array>
#include <cstdint>

namespace tembrik::platform {

namespace {

// The characters of bytes 0x80 to 0xFF; 0 for 0x98, which has none. The table itself rather than
// iconv: glibc's iconv loads a converter module with the dynamic loader and searches its module
// list each time a converter opens, and the catalogue converts one file per station while the
// window waits.
constexpr std::array<char16_t, 128> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, //
};

// How many bytes an unreadable sequence at p spans: as many as its lead byte announces, but never
// past the first byte that is not a continuation byte, so a broken sequence never swallows the
// character after it.
std::size_t badSequenceLength(const unsigned char* p, std::size_t left) {
    std::size_t n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 1;
    if (n > left)
        n = left;
    for (std::size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return i;
    return n;
}

// The character of a well-formed UTF-8 sequence at p (no overlong form, no surrogate, nothing past
// U+10FFFF) and its length; length 0 when the sequence is not one.
struct Decoded {
    char32_t c = 0;
    std::size_t length = 0;
};

Decoded decodeUtf8(const unsigned char* p, std::size_t left) {
    const unsigned char lead = p[0];
    std::size_t n = 0;
    char32_t c = 0, least = 0;
    if (lead < 0x80)
        return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (n > left)
        return {};
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return {};
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {};
    return {c, n};
}

// The Windows-1251 byte of a character; '?' for one it has no byte for.
char byteOf(char32_t c) {
    if (c < 0x80)
        return static_cast<char>(c);
    for (std::size_t i = 0; i < HighHalf.size(); ++i)
        if (HighHalf[i] == c) // c is not 0 here, so the unassigned byte's 0 never matches
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

std::string cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else if (const char16_t c = HighHalf[b - 0x80]; c != 0)
            appendUtf8(out, c);
        else
            out += "\xEF\xBF\xBD";
    }
    return out;
}

std::string utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t left = utf8.size(); left > 0;) {
        const Decoded d = decodeUtf8(p, left);
        const std::size_t used = d.length ? d.length : badSequenceLength(p, left);
        if (!d.length)
            out += '?';
        else if (d.c < 0xE0000 || d.c > 0xE007F) // the language tags only mark the text around them:
            out += byteOf(d.c);                  // dropped, as the system's conversion drops them
        p += used;
        left -= used;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t left = text.size(); left > 0;) {
        const std::size_t used = decodeUtf8(p, left).length;
        if (used == 0)
            return false;
        p += used;
        left -= used;
    }
    return true;
}

} // namespace tembrik::platform
