/*
 * Builds config.txt's fourteen lines from ConfigValues and writes them through a staged file.
 * After a partial start-up read it can keep the file's own value lines for unread, unchanged
 * settings. KeepUnreadSettings decides what to keep, ConfigLines applies it, and WriteConfig sets
 * the run entry before it commits the file.
 */
#include "ConfigFile.h"

#include "RunEntry.h"

#include "tembrik/platform/TextFile.h"

namespace {
std::string FlagText(std::int32_t flag) {
    // Any value other than 1, such as 2 or -1, is written "0".
    return flag == 1 ? "1" : "0";
}
} // namespace

std::array<std::int32_t, ConfigSettingCount> SettingValues(const ConfigValues& v) {
    return {v.CheckUpdates, v.OpenLast, v.StartVolume, v.LastNumber, v.Autorun, v.BufferSeconds, v.Equalizer};
}

KeptSettings KeepUnreadSettings(const std::array<bool, ConfigSettingCount>& read, const ConfigValues& atStart,
                                const ConfigValues& now, const std::vector<std::string>& file) {
    KeptSettings kept;
    const auto before = SettingValues(atStart);
    const auto after = SettingValues(now);
    for (std::size_t k = 0; k < ConfigSettingCount; ++k) {
        // A setting that was read at start-up, or has changed since, is written fresh. Only
        // settings both unread and unchanged are kept.
        if (read[k] || before[k] != after[k])
            continue;
        // runEntry is set even when the file is too short to supply the autorun value line.
        if (k == AutorunSetting)
            kept.runEntry = true;
        // Line 2k + 2 (1-based) holds the k-th value; a file without it has none to keep.
        if (2 * k + 1 < file.size())
            kept.valueLines[k] = file[2 * k + 1];
    }
    return kept;
}

std::vector<std::string> ConfigLines(const ConfigValues& v, const KeptSettings& kept) {
    std::vector<std::string> lines{
        "check_updates", FlagText(v.CheckUpdates),      "open_last",   FlagText(v.OpenLast),
        "start_volume",  std::to_string(v.StartVolume), "last_number", std::to_string(v.LastNumber),
        "autorun",       FlagText(v.Autorun),           "buffer",      std::to_string(v.BufferSeconds),
        "equalizer",     std::to_string(v.Equalizer)};
    for (std::size_t k = 0; k < ConfigSettingCount; ++k) {
        // For example, a kept StartVolume (k = 2) replaces lines[5], the line after
        // "start_volume".
        if (kept.valueLines[k])
            lines[2 * k + 1] = *kept.valueLines[k];
    }
    return lines;
}

void WriteConfig(const std::filesystem::path& programDir, const ConfigValues& values,
                 const std::string& runValueName, const std::filesystem::path& executable,
                 const KeptSettings& kept) {
    tembrik::platform::StagedFile file(programDir / "config.txt",
                                       tembrik::platform::encodeTextLines(ConfigLines(values, kept)));
    // This runs before commit, so if SetRunEntry throws, the staged file is never renamed over
    // config.txt.
    if (!kept.runEntry)
        SetRunEntry(values.Autorun == 1, runValueName, executable);
    file.commit();
}
