// A song's file name from its title. The title is the station's text, so anything a file name cannot
// hold, here or on the file systems of music players and memory cards (/ \ : * ? " < > | and control
// characters), becomes "_"; leading and trailing spaces and dots go (a leading dot would hide the
// file); an overlong title is cut at a character boundary so that the name with its number and
// extension stays within the 255 bytes a name may have.
#pragma once

#include <string>
#include <string_view>

namespace tembrik::audio::songs {

// The name without number and extension, from a UTF-8 title ("_" when nothing is left).
std::string songFileStem(std::string_view title);

// The n-th name for a stem: n 1 is "STEM.EXT", n 2 is "STEM (2).EXT", and so on.
std::string numberedName(const std::string& stem, int n, std::string_view extension);

} // namespace tembrik::audio::songs
