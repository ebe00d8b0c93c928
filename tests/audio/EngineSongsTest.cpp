// Song recording through the engine: a station of the tests' own plays four songs of known bytes, its
// title changing in the last metadata block before each new song. Recording starts while the first
// plays; the songs heard whole (the second and third) come out as files of exactly their bytes behind
// an ID3v2 tag; the first (joined in the middle) and the last (cut when the stream is freed) leave
// nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "songs/Id3Tag.h"
#include "support/EngineFixture.h"

namespace tembrik::audio::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class EngineSongs : public EngineTest {
protected:
    void SetUp() override {
        char name[] = "/tmp/tembrik-engine-songs-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        EngineTest::TearDown();
        fs::remove_all(folder);
    }

    // Records the songs of `stream` into the folder, calls `started`, plays the stream until two
    // songs are kept, frees it, and checks those two are what the folder holds.
    void recordTwoSongs(StreamHandle stream, const std::function<void()>& started, const std::string& second,
                        const std::string& third) {
        auto kept = std::make_shared<std::vector<std::string>>(); // guarded by keptMutex_
        SongOptions options;
        options.folder = folder;
        options.kept = [this, kept](const std::string& path) {
            std::lock_guard lock(keptMutex_);
            kept->push_back(path);
        };
        options.failed = [](const std::string& reason) {
            ADD_FAILURE() << "song recording failed: " << reason;
        };
        ASSERT_EQ(engine.recordSongs(stream, options), "");
        started();
        engine.play(stream);
        ASSERT_TRUE(eventually(
            [&] {
                std::lock_guard lock(keptMutex_);
                return kept->size() >= 2;
            },
            30s))
            << "the songs heard whole were not kept";
        engine.freeStream(stream);
        std::lock_guard lock(keptMutex_);
        EXPECT_EQ(*kept, (std::vector<std::string>{(folder / second).string(), (folder / third).string()}));
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{third, second}))
            << "the joined or the cut song left a file";
    }

    fs::path folder;

private:
    std::mutex keptMutex_;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct FormatCase {
    const char* name;
    const char* codec;
    const char* format;
    const char* bitrate;
    const char* extra;
    std::size_t metaint; // fewer bytes than any frame holds: the change comes in the old song's last frame
    const char* extension;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class EngineSongFormats : public EngineSongs, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EngineSongFormats, TheSongsHeardWholeAreKeptAsTheStreamsOwnBytes) {
    startEngine(8.0);
    const FormatCase& format = GetParam();
    const std::vector<TitledSong> songs = toneSongs(
        {{"Joined Song", 2.0}, {"Second Song", 1.5}, {"Artist - Third Song", 2.0}, {"Cut Song", 1.5}},
        format.codec, format.format, format.bitrate, format.extra);
    const std::string icy = withSongTitles(songs, format.metaint);
    constexpr std::size_t kOpening = 12 * 1024; // enough to open; the second song's title comes later
    std::atomic<bool> recording{false};
    server.route("/songs", [&](Connection& c) {
        c.send("ICY 200 OK\r\nicy-br: 128\r\nContent-Type: audio/mpeg\r\nicy-metaint: " +
               std::to_string(format.metaint) + "\r\n\r\n" + icy.substr(0, kOpening));
        while (!recording.load() && c.sleep(5ms)) {
        }
        c.send(icy.substr(kOpening));
        c.sleep(30s); // still on the air when the test frees the stream
    });

    auto opened = engine.openUrl(server.url("/songs"));
    ASSERT_TRUE(opened) << opened.error.text();
    recordTwoSongs(
        opened.stream, [&] { recording.store(true); }, "Second Song" + std::string(format.extension),
        "Artist - Third Song" + std::string(format.extension));
    for (std::size_t i : {1u, 2u}) {
        const std::string file = readFile(folder / (songs[i].title + format.extension));
        EXPECT_TRUE(file == songs::id3v2Tag(songs[i].title) + songs[i].audio)
            << songs[i].title << ": " << file.size() << " bytes, expected the tag and "
            << songs[i].audio.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineSongFormats,
                         ::testing::Values(FormatCase{"mp3", "libmp3lame", "mp3", "128k",
                                                      "-write_xing 0 -id3v2_version 0", 400, ".mp3"},
                                           FormatCase{"aac", "aac", "adts", "96k", "", 8, ".aac"}),
                         [](const auto& p) { return std::string(p.param.name); });

// An Ogg station names each song in the comment header of its own link of the chain, with no
// metadata blocks: the songs heard whole come out as their links' bytes, each a file any player reads
// with its title.
class EngineOggSongs : public EngineSongs, public ::testing::WithParamInterface<const char*> {};

TEST_P(EngineOggSongs, EachSongHeardWholeIsItsOwnLink) {
    startEngine(8.0);
    const std::string codec = GetParam();
    const std::string extension = codec == "libopus" ? ".opus" : ".ogg";
    const struct {
        const char* title; // as the program names it
        const char* metadata;
        double seconds;
    } parts[] = {{"Joined Song", "-metadata 'title=Joined Song'", 6.0},
                 {"Second Song", "-metadata 'title=Second Song'", 1.5},
                 {"Artist - Third Song", "-metadata 'artist=Artist' -metadata 'title=Third Song'", 2.0},
                 {"Cut Song", "-metadata 'title=Cut Song'", 1.5}};
    std::vector<std::string> links;
    auto chain = std::make_shared<std::string>(); // the server's thread may outlive a failed test
    double frequency = 440;
    for (const auto& part : parts) {
        links.push_back(encodeTone(frequency, part.seconds, codec, "ogg", "64k", 48000, part.metadata));
        ASSERT_FALSE(links.back().empty());
        *chain += links.back();
        frequency += 110;
    }
    // Enough to open (an Opus page holds up to a second), within the first song.
    const std::size_t opening = links[0].size() / 2;
    auto recording = std::make_shared<std::atomic<bool>>(false);
    server.route("/songs.ogg", [chain, recording, opening](Connection& c) {
        c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/ogg\r\n\r\n" + chain->substr(0, opening));
        while (!recording->load() && c.sleep(5ms)) {
        }
        c.send(chain->substr(opening));
        c.sleep(30s);
    });

    auto opened = engine.openUrl(server.url("/songs.ogg"));
    ASSERT_TRUE(opened) << opened.error.text();
    const std::string second = parts[1].title + extension, third = parts[2].title + extension;
    recordTwoSongs(
        opened.stream, [&] { recording->store(true); }, second, third);
    EXPECT_TRUE(readFile(folder / second) == links[1]) << "the second song is not its link's bytes";
    EXPECT_TRUE(readFile(folder / third) == links[2]) << "the third song is not its link's bytes";
    const auto title = runCommand("ffprobe -v error -show_entries stream_tags=title:format_tags=title -of "
                                  "default=nw=1:nk=1 '" +
                                  (folder / third).string() + "'");
    ASSERT_TRUE(title);
    EXPECT_NE(title->find("Third Song"), std::string::npos) << *title;
}

INSTANTIATE_TEST_SUITE_P(Table, EngineOggSongs, ::testing::Values("libvorbis", "libopus"),
                         [](const auto& p) { return std::string(p.param + 3); });

TEST_F(EngineSongs, RecordingIsRefusedForAFolderThatCannotBeWrittenOrAFreedStream) {
    startEngine(8.0);
    server.route("/tone.mp3", [](Connection& c) {
        c.send(TestServer::httpHeader(200, "audio/mpeg", static_cast<long long>(mp3Tone().size())) +
               mp3Tone());
    });
    auto opened = engine.openUrl(server.url("/tone.mp3"));
    ASSERT_TRUE(opened) << opened.error.text();
    SongOptions options;
    options.folder = "/dev/null/songs";
    EXPECT_NE(engine.recordSongs(opened.stream, options), "");
    EXPECT_FALSE(engine.stopSongs(opened.stream)) << "a refused recording was on";
    options.folder = folder;
    EXPECT_EQ(engine.recordSongs(opened.stream, options), "");
    EXPECT_TRUE(engine.stopSongs(opened.stream));
    engine.freeStream(opened.stream);
    EXPECT_NE(engine.recordSongs(opened.stream, options), "");
}

} // namespace
} // namespace tembrik::audio::test
