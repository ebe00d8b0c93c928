#pragma once
// A station's logo as the desktop takes a picture: a file:// address, for MPRIS' art and a
// notification's image.
#include <QString>

namespace desktop {

// The address of station N's logo file, or empty text when it has none or the file is gone.
QString StationLogoAddress(int station);

} // namespace desktop
