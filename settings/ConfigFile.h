#pragma once
// Writing config.txt: seven key lines, each followed by its value line, in a fixed order. The reader
// takes values by line position, so the order and the key texts never change.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ConfigValues {
    std::int32_t CheckUpdates = 0; // written "1" or "0"
    std::int32_t OpenLast = 0;     // written "1" or "0"
    std::int32_t StartVolume = 0;
    std::int32_t LastNumber = -1;
    std::int32_t Autorun = 0; // written "1" or "0"; 1 also enables the writer's run entry
    std::int32_t BufferSeconds = 0;
    std::int32_t Equalizer = 0; // written as the integer it is
};

// The seven settings in the file's order.
enum ConfigSetting : std::size_t {
    CheckUpdatesSetting,
    OpenLastSetting,
    StartVolumeSetting,
    LastNumberSetting,
    AutorunSetting,
    BufferSetting,
    EqualizerSetting,
    ConfigSettingCount
};
std::array<std::int32_t, ConfigSettingCount> SettingValues(const ConfigValues& values);

// What a writer leaves as it stands: the value lines to write as the file holds them, by setting in
// the file's order, and the run entry (left alone when the autorun line is kept).
struct KeptSettings {
    std::array<std::optional<std::string>, ConfigSettingCount> valueLines;
    bool runEntry = false;
};

// The close-time writer after a start-up that could not read every setting: a setting that was not
// read and still holds the value start-up left it with is nothing the user chose, so it keeps the
// value line of `file` (the lines config.txt holds now); a changed one is written. An unread autorun
// also leaves the run entry alone.
KeptSettings KeepUnreadSettings(const std::array<bool, ConfigSettingCount>& read, const ConfigValues& atStart,
                                const ConfigValues& now, const std::vector<std::string>& file);

// The 14 lines of the file.
std::vector<std::string> ConfigLines(const ConfigValues& values, const KeptSettings& kept = {});

// Writes config.txt in the program directory whole and sets the writer's run entry (`runValueName`,
// enabled when Autorun is 1, deleted otherwise) for `executable`, unless `kept` says otherwise. The
// new file is written beside the old one and renamed over it only once the run entry is set, so any
// failure (FileError, or "Failed to set data for 'NAME'") leaves the old config.txt byte for byte.
void WriteConfig(const std::filesystem::path& programDir, const ConfigValues& values,
                 const std::string& runValueName, const std::filesystem::path& executable,
                 const KeptSettings& kept = {});
