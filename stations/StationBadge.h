#pragma once
// A station's badge drawn from its name, for a station whose own picture is missing or unusable: a
// rounded tile with a motif behind big letters and the name along a caption band, in the style of
// the starter catalogue's logos. GUI thread, or any thread once the application exists (it draws
// text).
#include <QImage>
#include <QSize>
#include <QString>

namespace tembrik::stations {

// The size the starter logos are drawn at: a cell of the all-stations grid less its margins.
constexpr QSize BadgeSize(88, 82);

// The badge of a station called `name`, drawn at `size` (a picture the grid shows unscaled when the
// size is its cell's). The same name always gives the same badge; colours and motif come from it.
QImage DrawStationBadge(const QString& name, QSize size = BadgeSize);

// The big letters of the badge: an acronym the name holds (three to five capitals or digits, such as
// "BBC" or "KEXP"), else a one-word name in capitals (its first three letters when it is longer
// than seven), else the initials of its first four words.
QString BadgeLetters(const QString& name);

} // namespace tembrik::stations
