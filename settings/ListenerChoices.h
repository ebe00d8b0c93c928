#pragma once
// The listener's choices made in the tray menu beyond the original settings: record every song to
// its own file, and a desktop notification when the title changes while the window is hidden. They
// live in choices.txt beside the program, so config.txt keeps its fourteen lines.
#include <filesystem>
#include <optional>
#include <string>

struct ListenerChoices {
    bool recordSongs = false;
    bool notifyTitles = false;
};

// The choices in choices.txt ("record_songs=1", "notify_titles=0", a line each); a missing file, a
// missing line or a line that does not read as 0 or 1 leaves that choice off.
ListenerChoices ReadListenerChoices(const std::filesystem::path& programDir);

// Replaces choices.txt whole (the old file stays when the write fails); returns why it failed.
std::optional<std::string> WriteListenerChoices(const std::filesystem::path& programDir,
                                                const ListenerChoices& choices);
