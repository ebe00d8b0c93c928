// tembrik-play as a user runs it: the event lines it prints for a station of the tests' own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/AudioHelpers.h"
#include "support/TestServer.h"

namespace tembrik::audio::test {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct PlayerRun {
    std::vector<std::string> lines; // standard output
    int exitStatus = -1;
};

// Runs tembrik-play with `arguments` (after `prefix`: "NAME=value ..." or shell commands ended by
// ";"), returning its standard output's lines and its exit status.
PlayerRun runPlayer(const std::string& arguments, const std::string& prefix = "") {
    PlayerRun run;
    auto output = runCommand(prefix + " " + std::string(TEMBRIK_PLAY_PATH) + " " + arguments +
                             " 2>/dev/null; echo \"exit $?\"");
    if (!output)
        return run;
    std::istringstream in(*output);
    for (std::string line; std::getline(in, line);)
        run.lines.push_back(line);
    if (!run.lines.empty() && run.lines.back().rfind("exit ", 0) == 0) {
        run.exitStatus = std::stoi(run.lines.back().substr(5));
        run.lines.pop_back();
    }
    return run;
}

TEST(PlayCommand, AForgedTitleStaysOneEventLineWithoutControls) {
    TEMBRIK_REQUIRE_ENV("PULSE_SERVER");
    TestServer server;
    const std::string forged = "Song\r\nfailed forged\nplaying\x1B]0;owned\x07\tend";
    const std::string mp3 = encodeTone(440, 3.0, "libmp3lame", "mp3", "128k");
    server.route("/forged", [&](Connection& c) {
        c.send("ICY 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: 4096\r\n\r\n" +
               withIcyMetadata(mp3, 4096, [&](int) { return "StreamTitle='" + forged + "';"; }));
    });
    auto lines = runPlayer("--seconds 1 --buffer-ms 500 '" + server.url("/forged") + "'").lines;
    ASSERT_FALSE(lines.empty()) << "tembrik-play printed nothing";
    int titles = 0;
    for (const auto& line : lines) {
        EXPECT_NE(line.rfind("failed", 0), 0u) << line;
        EXPECT_NE(line, "end");
        for (char ch : line) {
            auto c = static_cast<unsigned char>(ch);
            EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "control byte " << static_cast<int>(c) << " in: " << line;
        }
        if (line.rfind("title ", 0) == 0) {
            ++titles;
            EXPECT_EQ(line, "title Song  failed forged playing\xEF\xBF\xBD]0;owned\xEF\xBF\xBD end");
        }
    }
    EXPECT_GE(titles, 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "playing"), 1);
}

// MPEG audio needs no FFmpeg; without its module, the other formats fail with a reason that says so.
TEST(PlayCommand, WithoutTheFfmpegModuleMp3PlaysAndOtherFormatsSayWhatIsMissing) {
    TEMBRIK_REQUIRE_ENV("PULSE_SERVER");
    TestServer server;
    const std::string mp3 = encodeTone(440, 2.0, "libmp3lame", "mp3", "128k");
    const std::string ogg = encodeTone(440, 2.0, "libvorbis", "ogg", "96k");
    ASSERT_FALSE(mp3.empty());
    ASSERT_FALSE(ogg.empty());
    server.route("/tone.mp3", [&](Connection& c) {
        c.send(TestServer::httpHeader(200, "audio/mpeg", static_cast<long long>(mp3.size())) + mp3);
    });
    server.route("/tone.ogg", [&](Connection& c) {
        c.send(TestServer::httpHeader(200, "audio/ogg", static_cast<long long>(ogg.size())) + ogg);
    });
    const std::string missing = "TEMBRIK_FFMPEG_MODULE=/nonexistent/tembrik-audio-ffmpeg.so";
    const std::string options = "--seconds 1 --buffer-ms 500 ";

    auto lines = runPlayer(options + "'" + server.url("/tone.mp3") + "'", missing).lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "playing"), 1) << "MP3 without the module";

    lines = runPlayer(options + "'" + server.url("/tone.ogg") + "'", missing).lines;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "failed decoder missing: this format needs the FFmpeg decoder module "
                            "(tembrik-audio-ffmpeg.so), which is not installed");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "playing"), 0);

    // The same stream plays with the module where the build put it.
    lines = runPlayer(options + "'" + server.url("/tone.ogg") + "'").lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "playing"), 1) << "Ogg with the module";
}

// The sound output is a module too: without it nothing plays, and the player says what is missing.
TEST(PlayCommand, WithoutThePulseModuleThePlayerSaysWhatIsMissing) {
    const auto run = runPlayer("--seconds 1 http://127.0.0.1:9/tone.mp3",
                               "TEMBRIK_PULSE_MODULE=/nonexistent/tembrik-audio-pulse.so");
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(),
              "failed sound needs the PulseAudio output module (tembrik-audio-pulse.so), which "
              "is not installed");
    EXPECT_EQ(run.lines.size(), 1u) << "it went on without sound";
    EXPECT_EQ(run.exitStatus, 1);
}

// --record keeps the stream's bytes; a recording that cannot be written whole (a disk full from the
// first byte, or one that fills part-way) is a failure that says why, with a non-zero exit.
TEST(PlayCommand, ARecordingThatCannotBeWrittenWholeFailsWithItsReason) {
    TEMBRIK_REQUIRE_ENV("PULSE_SERVER");
    TestServer server;
    const std::string mp3 = encodeTone(440, 3.0, "libmp3lame", "mp3", "128k");
    ASSERT_GT(mp3.size(), 32u * 1024);
    server.route("/tone.mp3", [&](Connection& c) {
        c.send(TestServer::httpHeader(200, "audio/mpeg", static_cast<long long>(mp3.size())) + mp3);
    });
    char folder[] = "/tmp/tembrik-play-record-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/take.mp3";
    const struct {
        const char* name;
        const char* prefix;
        std::string target;
        const char* failure; // empty: the recording is whole
    } cases[] = {
        {"room enough", "", file, ""},
        {"disk full", "", "/dev/full", "failed recording: No space left on device"},
        // dash counts in 512-byte blocks, bash in KiB: 8 or 16 KiB either way.
        {"full part-way", "ulimit -f 16; trap '' XFSZ;", file, "failed recording: File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(file.c_str());
        const PlayerRun run = runPlayer("--seconds 10 --buffer-ms 500 --record '" + c.target + "' '" +
                                            server.url("/tone.mp3") + "'",
                                        c.prefix);
        ASSERT_FALSE(run.lines.empty());
        if (std::string(c.failure).empty()) {
            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_EQ(run.lines.back(), "end");
            EXPECT_EQ(readFile(file), mp3);
        } else {
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.lines.back(), c.failure);
        }
    }
    std::remove(file.c_str());
    ::rmdir(folder);
}

// --songs keeps each song heard from start to end in its own file, tagged, and prints its path; the
// joined song and the one the stream's end cuts leave nothing. A file system that fills while a song
// is written ends the player with the reason and a non-zero exit, the song kept before it whole.
TEST(PlayCommand, SongsHeardWholeAreKeptAndAFullDiskEndsThePlayer) {
    TEMBRIK_REQUIRE_ENV("PULSE_SERVER");
    TestServer server;
    const std::vector<TitledSong> songs = toneSongs(
        {{"Joined Song", 2.0}, {"Artist - Second Song", 1.5}, {"Third Song", 6.0}, {"Cut Song", 1.5}});
    const std::string icy = withSongTitles(songs, 400);
    std::size_t audioBytes = 0;
    for (const auto& song : songs)
        audioBytes += song.audio.size();
    server.route("/songs", [&](Connection& c) {
        // At the pace it plays (128 kbit/s), as a station sends.
        c.send("ICY 200 OK\r\nicy-br: 128\r\nContent-Type: audio/mpeg\r\nicy-metaint: 400\r\n\r\n");
        c.sendPaced(icy, 2048, 16000.0 * static_cast<double>(icy.size()) / static_cast<double>(audioBytes));
    });
    char name[] = "/tmp/tembrik-play-songs-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string folder = name;
    const struct {
        const char* name;
        const char* prefix;
        std::vector<std::size_t> kept; // of `songs`
        const char* failure;           // empty: the player ends with the stream
    } cases[] = {
        {"room enough", "", {1, 2}, ""},
        // dash counts in 512-byte blocks, bash in KiB: 32 or 64 KiB either way, more than the second
        // song's file and less than the third's.
        {"full part-way", "trap '' XFSZ; ulimit -f 64;", {1}, "failed songs: cannot write "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerRun run =
            runPlayer("--buffer-ms 500 --songs '" + folder + "' '" + server.url("/songs") + "'", c.prefix);
        ASSERT_FALSE(run.lines.empty());
        std::vector<std::string> said;
        for (const auto& line : run.lines) {
            if (line.rfind("song: ", 0) == 0)
                said.push_back(line.substr(6));
        }
        std::vector<std::string> expected;
        for (std::size_t i : c.kept)
            expected.push_back(folder + "/" + songs[i].title + ".mp3");
        EXPECT_EQ(said, expected);
        for (std::size_t i : c.kept) {
            const std::string path = folder + "/" + songs[i].title + ".mp3";
            const std::string file = readFile(path);
            ASSERT_GT(file.size(), songs[i].audio.size()) << path;
            EXPECT_EQ(file.substr(0, 3), "ID3");
            EXPECT_TRUE(file.substr(file.size() - songs[i].audio.size()) == songs[i].audio)
                << path << " is not the song's bytes";
            const auto tags = runCommand(
                "ffprobe -v error -show_entries format_tags=artist,title -of default=nw=1 '" + path + "'");
            ASSERT_TRUE(tags);
            const auto dash = songs[i].title.find(" - ");
            const std::string title =
                dash == std::string::npos ? songs[i].title : songs[i].title.substr(dash + 3);
            EXPECT_NE(tags->find("TAG:title=" + title + "\n"), std::string::npos) << *tags;
            if (dash != std::string::npos) {
                EXPECT_NE(tags->find("TAG:artist=" + songs[i].title.substr(0, dash) + "\n"),
                          std::string::npos)
                    << *tags;
            }
        }
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            ++files;
            std::filesystem::remove(entry.path());
        }
        EXPECT_EQ(files, c.kept.size()) << "the joined or the cut song left a file";
        if (std::string(c.failure).empty()) {
            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_EQ(run.lines.back(), "end");
        } else {
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.lines.back().rfind(c.failure, 0), 0u) << run.lines.back();
            EXPECT_NE(run.lines.back().find("File too large"), std::string::npos) << run.lines.back();
        }
    }
    ::rmdir(folder.c_str());
}

} // namespace
} // namespace tembrik::audio::test
