/*
 * Reads and writes choices.txt, one key=value line per listener choice. Reading tolerates any
 * content and falls back to off. Writing replaces the whole file through a staged file and turns a
 * FileError into a returned message.
 */
#include "ListenerChoices.h"

#include "tembrik/platform/Errors.h"
#include "tembrik/platform/TextFile.h"

#include <fstream>
#include <sstream>

namespace {

constexpr const char* FileName = "choices.txt";

} // namespace

ListenerChoices ReadListenerChoices(const std::filesystem::path& programDir) {
    ListenerChoices choices;
    // If the file cannot be opened, the first getline fails, so a missing file yields the
    // defaults.
    std::ifstream in(programDir / FileName, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // A trailing CR is dropped so files with CRLF line ends still read.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // For example, "record_songs= 1" has the value " 1" and is skipped. Unknown keys are
        // skipped too, and a repeated key takes the last valid line.
        if (value != "0" && value != "1")
            continue;
        if (key == "record_songs")
            choices.recordSongs = value == "1";
        else if (key == "notify_titles")
            choices.notifyTitles = value == "1";
    }
    return choices;
}

std::optional<std::string> WriteListenerChoices(const std::filesystem::path& programDir,
                                                const ListenerChoices& choices) {
    std::ostringstream text;
    text << "record_songs=" << (choices.recordSongs ? 1 : 0) << "\n"
         << "notify_titles=" << (choices.notifyTitles ? 1 : 0) << "\n";
    try {
        tembrik::platform::StagedFile(programDir / FileName, text.str()).commit();
    } catch (const tembrik::platform::FileError& e) {
        // Only a FileError becomes a message; other exceptions pass to the caller.
        return std::string(e.what());
    }
    return std::nullopt;
}
