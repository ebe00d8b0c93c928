#pragma once
// Text from outside the program (a directory's answer, a web page) on its way to becoming a station's
// name, shown in the title label and the lists and written as line 2 of a station file.
#include <string>
#include <string_view>

namespace tembrik::stations {

// The longest name a station gets from outside text, in characters.
constexpr int MaxStationNameLength = 200;

// `utf8` made fit to be a station's name: line and paragraph breaks and tabs become spaces; other
// control characters (C0, DEL, C1) and the bidirectional embeddings, overrides and isolates
// (U+202A–U+202E, U+2066–U+2069), which would reorder whatever is shown after the name, are
// removed; the result is cut to `maxLength` characters, never inside a character. Invalid UTF-8
// becomes U+FFFD.
std::string CleanOutsideName(std::string_view utf8, int maxLength = MaxStationNameLength);

} // namespace tembrik::stations
