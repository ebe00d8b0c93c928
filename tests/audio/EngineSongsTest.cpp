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
    fs::path folder;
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
    std::mutex m;
    std::vector<std::string> kept;
    SongOptions options;
    options.folder = folder;
    options.kept = [&](const std::string& path) {
        std::lock_guard lock(m);
        kept.push_back(path);
    };
    options.failed = [](const std::string& reason) { ADD_FAILURE() << "song recording failed: " << reason; };
    ASSERT_EQ(engine.recordSongs(opened.stream, options), "");
    recording.store(true);
    engine.play(opened.stream);

    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard lock(m);
            return kept.size() >= 2;
        },
        30s))
        << "the songs heard whole were not kept";
    engine.freeStream(opened.stream);

    const std::string second = "Second Song" + std::string(format.extension);
    const std::string third = "Artist - Third Song" + std::string(format.extension);
    EXPECT_EQ(kept, (std::vector<std::string>{(folder / second).string(), (folder / third).string()}));
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{third, second})) << "the joined or the cut song left a file";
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
