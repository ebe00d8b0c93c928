/*
 * Decodes the UTF-8 through QString into code points, turns breaks into spaces, drops control and
 * bidirectional formatting characters, and encodes what is kept back to UTF-8.
 */
#include "stations/OutsideName.h"

#include <QList>
#include <QString>

namespace tembrik::stations {

namespace {

// Checked before IsDropped: all of these but U+2028 and U+2029 are control characters too, and
// would vanish instead of becoming a space.
bool IsBreak(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

bool IsDropped(char32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool bidiOverride = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    return control || bidiOverride;
}

} // namespace

std::string CleanOutsideName(std::string_view utf8, int maxLength) {
    const QList<uint> characters =
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
    std::u32string kept;
    kept.reserve(static_cast<std::size_t>(std::min<qsizetype>(characters.size(), maxLength)));
    for (const uint u : characters) {
        // Only kept characters count toward the limit, so dropped ones cost nothing: with
        // maxLength 3, "a" U+202E "bcd" gives "abc".
        if (static_cast<int>(kept.size()) >= maxLength)
            break;
        const auto c = static_cast<char32_t>(u);
        if (IsBreak(c))
            kept.push_back(U' ');
        else if (!IsDropped(c))
            kept.push_back(c);
    }
    return QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size())).toStdString();
}

} // namespace tembrik::stations
