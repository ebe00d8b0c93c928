/*
 * Reads and changes the Stations directory through std::filesystem error codes, so a missing or
 * unreadable directory yields empty listings instead of exceptions. Only a failed rename in
 * DetectLogoType throws. ScanStationsDirectory and DetectLogoType write what they learn into the
 * shared PlayerState: StationCount and the LogoExtensions table.
 */
#include "stations/StationDirectory.h"

#include "stations/StationStore.h"

#include "app/PlayerState.h"
#include "tembrik/platform/Errors.h"
#include "tembrik/platform/Integer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tembrik::stations {

namespace fs = std::filesystem;

namespace {

// Every entry but "." and "..", whatever its kind, with whether it is a directory; an unreadable or
// missing directory has none.
std::vector<std::pair<std::string, bool>> ListEntries(const fs::path& dir) {
    std::vector<std::pair<std::string, bool>> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // An error during iteration ends the listing with the names gathered so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        // If the kind cannot be read, is_directory gives false and the entry is treated as a file.
        names.emplace_back(it->path().filename().string(), it->is_directory(kind));
    }
    // The listing order must not matter; sorted, the same stray name is always the one reported.
    std::sort(names.begin(), names.end());
    return names;
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "play" + decimal number + ".txt".
bool IsStationFileName(std::string_view name) {
    // Needs at least one digit between the parts: "play12.txt" passes, while "play.txt" and
    // "play-1.txt" do not. The number of digits is unlimited.
    constexpr std::string_view prefix = "play", suffix = ".txt";
    return name.size() > prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
           name.substr(name.size() - suffix.size()) == suffix &&
           AllDigits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

std::string RemoveAll(std::string text, const std::string& part) {
    if (part.empty())
        return text;
    // Each search resumes where the erased text began, so occurrences that meet after an erase are
    // removed too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

} // namespace

void ScanStationsDirectory() {
    std::size_t entries = 0;
    std::vector<std::pair<std::int32_t, std::string>> logos;
    for (const auto& [name, directory] : ListEntries(StationsDir())) {
        // A directory named like a station file falls through and is reported as skipped.
        if (!directory && IsStationFileName(name)) {
            ++entries;
            continue;
        }
        const std::size_t dot = name.rfind('.');
        // A name without a dot has an empty extension and is taken whole. A download not yet
        // typed, such as "12", therefore counts as a logo with an empty extension; "12.png" gives
        // 12 with ".png".
        std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        const std::optional<std::int32_t> number = platform::tryParseInt(RemoveAll(name, extension));
        // A file Explorer or the user left here (readme.txt, Thumbs.db, a folder of covers) is no
        // station: one stray name must not cost the user the whole catalogue.
        if (directory || !number) {
            std::fprintf(stderr, "tembrik: skipped \"%s\" in Stations: not a station file or a logo\n",
                         name.c_str());
            continue;
        }
        ++entries;
        logos.emplace_back(*number, std::move(extension));
    }

    PlayerState& s = State();
    for (auto& [number, extension] : logos) {
        // Numbers IsStationNumber rejects still counted toward entries above, but are not stored.
        if (IsStationNumber(number))
            s.LogoExtensions[static_cast<std::size_t>(number)] = std::move(extension);
    }
    // Each station is one file plus one logo, rounded up: 5 entries give 3 stations, 4 give 2 and
    // 0 give 0.
    const std::size_t stations = (entries + 1) / 2;
    s.StationCount = static_cast<std::int32_t>(std::min<std::size_t>(stations, MaxStations));
}

void RemoveThumbnailCaches() {
    const fs::path dir = StationsDir();
    for (const auto& [name, directory] : ListEntries(dir)) {
        std::string lower = name;
        // Only ASCII letters are folded, which is all "thumbs.db" needs; removal errors are
        // ignored.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::error_code ec;
        if (!directory && lower == "thumbs.db")
            fs::remove(dir / name, ec);
    }
}

const char* LogoExtensionOf(std::string_view head) {
    static constexpr std::string_view Gif87 = "GIF87a", Gif89 = "GIF89a";
    static constexpr std::string_view Png("\x89PNG\r\n\x1A\n", 8);
    static constexpr std::string_view Jpeg = "\xFF\xD8\xFF";
    // Each signature must be present in full, so a head shorter than it, such as "GIF8", gives
    // null.
    if (head.starts_with(Gif87) || head.starts_with(Gif89))
        return ".gif";
    if (head.starts_with(Png))
        return ".png";
    if (head.starts_with(Jpeg))
        return ".jpg";
    return nullptr;
}

void DetectLogoType(int station) {
    const fs::path download = StationsDir() / std::to_string(station);
    std::FILE* f = std::fopen(download.c_str(), "rb");
    if (!f)
        return;
    char head[LogoSignatureBytes];
    // Reads at most LogoSignatureBytes; a shorter file is judged on the bytes it has.
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // An empty file reads as the end-of-file mark.
    const bool empty = got == 0 || head[0] == '\x1A';
    const char* extension = empty ? ".txt" : LogoExtensionOf(std::string_view(head, got));
    if (!extension)
        return;
    fs::path target = download;
    target += extension;
    std::error_code ec;
    // std::filesystem::rename replaces an existing file of the target name, such as an earlier
    // N.png.
    fs::rename(download, target, ec);
    if (ec)
        throw platform::FileError::accessDenied();
    // An empty download is renamed out of the way but records nothing: it is never shown.
    if (!empty && IsStationNumber(station))
        State().LogoExtensions[static_cast<std::size_t>(station)] = extension;
}

void ClearStationsDirectory() {
    const fs::path dir = StationsDir();
    for (const auto& [name, directory] : ListEntries(dir)) {
        std::error_code ec;
        const fs::path entry = dir / name;
        // symlink_status does not follow links, so a link to a directory is removed as a link
        // while real subdirectories are kept.
        if (fs::is_directory(fs::symlink_status(entry, ec)))
            continue;
        fs::remove(entry, ec);
    }
}

} // namespace tembrik::stations
