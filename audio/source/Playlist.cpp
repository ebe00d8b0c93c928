/*
 * Recognises radio playlist formats and extracts the stream addresses they list. detectPlaylist
 * looks at the first bytes before the Content-Type and turns M3U carrying #EXT-X- tags into HLS;
 * parsePlaylist dispatches to a line, numbered-key or tag scanner for each kind; playlistUrls
 * resolves each entry against the playlist's address and drops repeats. Matching is by text search
 * on lower-cased copies rather than a full XML or INI parser.
 */
#include "source/Playlist.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_set>

#include "source/Url.h"
#include "tembrik/platform/Cp1251.h"

namespace tembrik::audio::source {
namespace {

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string toLower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// prefix must already be lower case; only text is lowered.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && toLower(text.substr(0, prefix.size())) == prefix;
}

// Text after a UTF-8 byte-order mark and leading white space.
std::string_view skipBomAndSpace(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        s.remove_prefix(3);
    while (!s.empty() && (isSpace(s.front()) || s.front() == '\0'))
        s.remove_prefix(1);
    return s;
}

// Splits at each CR or LF alone, so a CRLF ending yields an empty line between; callers skip empty
// lines. "a\r\nb" gives "a", "", "b", and an empty body gives one empty line.
std::vector<std::string_view> lines(std::string_view body) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = body.size();
        out.push_back(body.substr(start, end - start));
        if (end == body.size())
            break;
        start = end + 1;
    }
    return out;
}

// Any line starting with #EXT-X-, in any case, marks HLS.
bool hasHlsTags(std::string_view body) {
    for (auto line : lines(body)) {
        if (startsWithNoCase(trim(line), "#ext-x-"))
            return true;
    }
    return false;
}

// Decodes the XML entities that appear in playlists.
std::string decodeEntities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Decodes the five named entities and decimal or hex references. An '&' with no ';' within 10
    // characters, or an unknown or out-of-range reference, is copied as is and scanning goes on
    // after it: "&#x41;" gives "A", "&nbsp;" stays unchanged.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        std::size_t semi = s.find(';', i);
        if (semi == std::string_view::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        std::string name = toLower(s.substr(i + 1, semi - i - 1));
        long code = -1;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            char* end = nullptr;
            // name is lower-cased, so "&#X41;" also reads as hex; end must reach the name's end,
            // so "&#12a;" is rejected.
            code = name[1] == 'x' ? std::strtol(name.c_str() + 2, &end, 16)
                                  : std::strtol(name.c_str() + 1, &end, 10);
            if (!end || *end != '\0')
                code = -1;
        }
        if (code < 0 || code > 0x10FFFF) {
            out += s[i];
            continue;
        }
        tembrik::platform::appendUtf8(out, static_cast<char32_t>(code));
        i = semi;
    }
    return out;
}

// "key=value" lines whose key is prefix + number (case-insensitive), ordered by number.
std::vector<std::string> numberedEntries(std::string_view body, std::string_view prefix) {
    // A multimap keeps entries sharing a number, in input order among themselves. "File2=b" before
    // "File1=a" gives a, b, and File10 sorts after File9 as a number; keys whose suffix is not all
    // digits, and empty values, are skipped.
    std::multimap<long, std::string> byNumber;
    for (auto raw : lines(body)) {
        auto line = trim(raw);
        auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        auto key = trim(line.substr(0, eq));
        if (!startsWithNoCase(key, prefix))
            continue;
        auto digits = key.substr(prefix.size());
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            })) {
            continue;
        }
        auto value = trim(line.substr(eq + 1));
        if (value.empty())
            continue;
        byNumber.emplace(std::strtol(std::string(digits).c_str(), nullptr, 10), std::string(value));
    }
    std::vector<std::string> out;
    for (auto& [n, v] : byNumber)
        out.push_back(v);
    return out;
}

std::vector<std::string> m3uEntries(std::string_view body) {
    std::vector<std::string> out;
    bool first = true;
    for (auto raw : lines(body)) {
        // Only the first line may carry a byte-order mark; lines starting with '#', such as
        // #EXTM3U and #EXTINF, are skipped.
        auto line = first ? trim(skipBomAndSpace(raw)) : trim(raw);
        first = false;
        if (line.empty() || line.front() == '#')
            continue;
        out.emplace_back(line);
    }
    return out;
}

// Value of attribute `name` inside the tag text `tag` (the part between '<' and '>').
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    std::string lowerTag = toLower(tag);
    std::size_t pos = 0;
    // name must be lower case. A match counts only after white space and with '=' next, so
    // "xhref=" or a bare "href" word is passed over.
    while ((pos = lowerTag.find(name, pos)) != std::string::npos) {
        bool boundary = pos > 0 && (isSpace(lowerTag[pos - 1]));
        std::size_t p = pos + name.size();
        while (p < tag.size() && isSpace(tag[p]))
            ++p;
        if (!boundary || p >= tag.size() || tag[p] != '=') {
            pos += name.size();
            continue;
        }
        ++p;
        while (p < tag.size() && isSpace(tag[p]))
            ++p;
        if (p >= tag.size())
            return std::nullopt;
        std::string_view value;
        // Quoted values run to the matching quote or the tag's end; unquoted ones stop at white
        // space or '/'.
        if (tag[p] == '"' || tag[p] == '\'') {
            char q = tag[p];
            std::size_t end = tag.find(q, p + 1);
            if (end == std::string_view::npos)
                end = tag.size();
            value = tag.substr(p + 1, end - p - 1);
        } else {
            std::size_t end = p;
            while (end < tag.size() && !isSpace(tag[end]) && tag[end] != '/')
                ++end;
            value = tag.substr(p, end - p);
        }
        return decodeEntities(trim(value));
    }
    return std::nullopt;
}

std::vector<std::string> asxEntries(std::string_view body) {
    std::vector<std::string> out;
    // Lower-casing keeps lengths, so positions found in lowerBody index body too and href values
    // keep their case.
    std::string lowerBody = toLower(body);
    std::size_t pos = 0;
    while ((pos = lowerBody.find('<', pos)) != std::string::npos) {
        std::size_t end = lowerBody.find('>', pos);
        if (end == std::string::npos)
            break;
        std::string_view tag(body.data() + pos + 1, end - pos - 1);
        std::string_view lowerTagName(lowerBody.data() + pos + 1, end - pos - 1);
        auto nameEnd = lowerTagName.find_first_of(" \t\r\n/");
        auto name = lowerTagName.substr(0, nameEnd);
        // Every tag named ref or entryref anywhere in the document adds its href, in document
        // order; empty ones are dropped.
        if (name == "ref" || name == "entryref") {
            if (auto href = attribute(tag, "href"); href && !href->empty())
                out.push_back(*href);
        }
        pos = end + 1;
    }
    return out;
}

std::vector<std::string> xspfEntries(std::string_view body) {
    std::vector<std::string> out;
    std::string lowerBody = toLower(body);
    std::size_t pos = 0;
    // Takes the text between each <location...> and the next </location, trimmed; CDATA content is
    // unwrapped without entity decoding, plain text is decoded.
    while ((pos = lowerBody.find("<location", pos)) != std::string::npos) {
        std::size_t open = lowerBody.find('>', pos);
        if (open == std::string::npos)
            break;
        std::size_t close = lowerBody.find("</location", open);
        if (close == std::string::npos)
            break;
        auto value = trim(body.substr(open + 1, close - open - 1));
        // 12 is the length of the CDATA opener and closer together, so an empty "<![CDATA[]]>"
        // yields an empty entry.
        if (value.substr(0, 9) == "<![CDATA[" && value.size() >= 12 &&
            value.substr(value.size() - 3) == "]]>") {
            out.emplace_back(trim(value.substr(9, value.size() - 12)));
        } else if (!value.empty()) {
            out.push_back(decodeEntities(value));
        }
        pos = close;
    }
    return out;
}

PlaylistKind kindFromContentType(std::string_view contentType) {
    // Parameters after ';' are dropped and case ignored, so "Audio/X-MpegURL; charset=utf-8"
    // matches its table entry exactly.
    std::string type = toLower(trim(contentType.substr(0, contentType.find(';'))));
    static const std::pair<const char*, PlaylistKind> table[] = {
        {"audio/x-mpegurl", PlaylistKind::M3u},
        {"audio/mpegurl", PlaylistKind::M3u},
        {"application/x-mpegurl", PlaylistKind::M3u},
        {"application/mpegurl", PlaylistKind::M3u},
        {"application/vnd.apple.mpegurl", PlaylistKind::M3u},
        {"audio/m3u", PlaylistKind::M3u},
        {"audio/x-m3u", PlaylistKind::M3u},
        {"audio/x-scpls", PlaylistKind::Pls},
        {"audio/scpls", PlaylistKind::Pls},
        {"audio/x-pls", PlaylistKind::Pls},
        {"application/pls+xml", PlaylistKind::Pls},
        {"application/pls", PlaylistKind::Pls},
        {"video/x-ms-asx", PlaylistKind::Asx},
        {"audio/x-ms-asx", PlaylistKind::Asx},
        {"application/x-ms-asx", PlaylistKind::Asx},
        {"audio/x-ms-wax", PlaylistKind::Asx},
        {"video/x-ms-wvx", PlaylistKind::Asx},
        {"video/x-ms-wax", PlaylistKind::Asx},
        {"application/xspf+xml", PlaylistKind::Xspf},
    };
    for (auto& [name, kind] : table) {
        if (type == name)
            return kind;
    }
    return PlaylistKind::None;
}

PlaylistKind kindFromContent(std::string_view firstBytes) {
    auto s = skipBomAndSpace(firstBytes);
    if (startsWithNoCase(s, "#extm3u"))
        return PlaylistKind::M3u;
    if (startsWithNoCase(s, "[playlist]"))
        return PlaylistKind::Pls;
    if (startsWithNoCase(s, "[reference]"))
        return PlaylistKind::AsfReference;
    if (startsWithNoCase(s, "<asx"))
        return PlaylistKind::Asx;
    // An XML prolog or comment is followed by whichever root comes first; <asx wins when it
    // precedes <playlist.
    if (startsWithNoCase(s, "<?xml") || startsWithNoCase(s, "<!--")) {
        std::string lowerText = toLower(s);
        auto asx = lowerText.find("<asx");
        auto xspf = lowerText.find("<playlist");
        if (asx != std::string::npos && (xspf == std::string::npos || asx < xspf))
            return PlaylistKind::Asx;
        if (xspf != std::string::npos)
            return PlaylistKind::Xspf;
        return PlaylistKind::None;
    }
    if (startsWithNoCase(s, "<playlist"))
        return PlaylistKind::Xspf;
    // Bare address lines, or #EXTINF without #EXTM3U, still read as M3U.
    if (startsWithNoCase(s, "http://") || startsWithNoCase(s, "https://") || startsWithNoCase(s, "mms://") ||
        startsWithNoCase(s, "mmsh://") || (startsWithNoCase(s, "#extinf"))) {
        return PlaylistKind::M3u;
    }
    return PlaylistKind::None;
}

} // namespace

// The first bytes decide; the Content-Type is consulted only when they match no format. HLS is
// checked in firstBytes only.
PlaylistKind detectPlaylist(std::string_view contentType, std::string_view firstBytes) {
    PlaylistKind kind = kindFromContent(firstBytes);
    if (kind == PlaylistKind::None)
        kind = kindFromContentType(contentType);
    if (kind == PlaylistKind::M3u && hasHlsTags(firstBytes))
        kind = PlaylistKind::Hls;
    return kind;
}

std::vector<std::string> parsePlaylist(PlaylistKind kind, std::string_view body) {
    switch (kind) {
    case PlaylistKind::M3u:
        // The full body is rechecked for HLS tags beyond the first bytes; HLS yields no entries.
        return hasHlsTags(body) ? std::vector<std::string>{} : m3uEntries(body);
    case PlaylistKind::Pls:
        return numberedEntries(body, "file");
    case PlaylistKind::AsfReference:
        return numberedEntries(body, "ref");
    case PlaylistKind::Asx:
        return asxEntries(body);
    case PlaylistKind::Xspf:
        return xspfEntries(body);
    case PlaylistKind::Hls:
    case PlaylistKind::None:
        break;
    }
    return {};
}

// Entries that resolveUrl rejects are dropped, and an address repeated after resolution keeps only
// its first position.
std::vector<std::string> playlistUrls(PlaylistKind kind, std::string_view body, std::string_view baseUrl) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& entry : parsePlaylist(kind, body)) {
        auto url = resolveUrl(baseUrl, entry);
        if (url && seen.insert(*url).second)
            out.push_back(std::move(*url));
    }
    return out;
}

} // namespace tembrik::audio::source
