#pragma once
// Adding a station found in the directory to the catalogue, as the next station number.
#include "directory/RadioBrowser.h"
#include "stations/StationBadge.h"

#include <QSize>

#include <string>

namespace tembrik::directory {

// The station's favicon, or nothing when it has none, cannot be fetched, is larger than 1 MiB, is
// not a GIF, PNG or JPEG picture by its whole signature or does not decode. Any thread.
std::string DownloadFavicon(const FoundStation& station, const net::HttpOptions& options,
                            const net::CancelFlag* cancel = nullptr);

struct AddResult {
    bool ok = false;
    int station = 0;     // the new station's number when ok
    std::string message; // why not, when not ok
};

// Writes Stations/playN.txt for the first free N up to 1000 (Windows-1251, CR LF; the name cleaned
// as every name from outside is, its characters outside Windows-1251 as "?"; a third line "1" for
// HLS stations, which play on the second media player) and the favicon as its logo, typed as the
// catalogue types logos. A station without a favicon (DownloadFavicon gives none for one it cannot
// use) gets a badge drawn from its name at `logoSize` (the grid's picture size) as its PNG logo, so
// every added station can be seen. Nothing
// is left half written when a step fails. GUI thread (the logo's extension is recorded in
// PlayerState, and drawing needs the application's fonts).
AddResult AddFoundStation(const FoundStation& station, const std::string& favicon,
                          QSize logoSize = stations::BadgeSize);

} // namespace tembrik::directory
