// The player's extras with no window: the recent titles and their file, song recording into the
// music folder on the engine's stream, and the choices that keep both across runs.
#include "PlayerFixture.h"

#include "core/RecentTitles.h"
#include "settings/ListenerChoices.h"

#include <QDir>
#include <QSignalSpy>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RecentTitles, KeepsTheNewestTwentyInTheirFileAndReadsThemBack) {
    ProgramDirFixture dir("recent-titles");
    const fs::path file = dir.path() / "recent.txt";
    core::RecentTitles titles;
    titles.load(file); // no file yet: empty
    EXPECT_TRUE(titles.entries().isEmpty());
    const QDateTime start = QDateTime::fromString("2026-12-12T10:00:00", Qt::ISODate);
    for (int i = 1; i <= 25; ++i)
        ASSERT_FALSE(titles.add(QStringLiteral("Song %1").arg(i), "Station\tFM", start.addSecs(60 * i)));
    ASSERT_EQ(titles.entries().size(), core::RecentTitles::Limit);
    EXPECT_EQ(titles.entries().front().title, "Song 25");
    EXPECT_EQ(titles.entries().back().title, "Song 6");
    EXPECT_EQ(titles.entries().front().station, "Station FM"); // a tab would break the line

    core::RecentTitles again;
    again.load(file);
    EXPECT_EQ(again.entries(), titles.entries());

    // Lines that do not read as an entry are skipped; the rest stay in order.
    std::ofstream(file, std::ios::binary) << "garbage\n"
                                          << "2026-12-12T10:00:00\tOnly two fields\n"
                                          << "not a time\tStation\tTitle\n"
                                          << "2026-12-12T11:00:00\tРадио\tПесня & co\n"
                                          << "2026-12-12T10:59:00\tStation\t   \n";
    again.load(file);
    ASSERT_EQ(again.entries().size(), 1);
    EXPECT_EQ(again.entries().front().title, "Песня & co");
    EXPECT_EQ(again.entries().front().station, "Радио");
}

TEST(RecentTitles, AFileThatCannotBeWrittenKeepsTheListInMemoryAndSaysWhy) {
    ProgramDirFixture dir("recent-titles-unwritable");
    core::RecentTitles titles;
    titles.load(dir.path() / "no-such-folder" / "recent.txt");
    const auto error = titles.add("Song", "Station", QDateTime::currentDateTime());
    EXPECT_TRUE(error.has_value());
    ASSERT_EQ(titles.entries().size(), 1);
    EXPECT_EQ(titles.entries().front().title, "Song");
}

TEST(ListenerChoices, AreReadBackAsWrittenAndAnythingElseIsOff) {
    ProgramDirFixture dir("listener-choices");
    const auto none = ReadListenerChoices(dir.path());
    EXPECT_FALSE(none.recordSongs);
    EXPECT_FALSE(none.notifyTitles);
    ASSERT_FALSE(WriteListenerChoices(dir.path(), {true, false}));
    EXPECT_EQ(Contents(dir.path() / "choices.txt"), "record_songs=1\nnotify_titles=0\n");
    const auto read = ReadListenerChoices(dir.path());
    EXPECT_TRUE(read.recordSongs);
    EXPECT_FALSE(read.notifyTitles);
    std::ofstream(dir.path() / "choices.txt", std::ios::binary) << "record_songs=yes\r\nnotify_titles=1\r\n";
    const auto odd = ReadListenerChoices(dir.path());
    EXPECT_FALSE(odd.recordSongs);
    EXPECT_TRUE(odd.notifyTitles);
}

class PlayerExtras : public PlayerFixture {
protected:
    void SetUp() override {
        // The user's music folder, as xdg-user-dirs names it.
        music = dir.path() / "My Music";
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QDir().mkpath(config);
        std::ofstream(fs::path(config.toStdString()) / "user-dirs.dirs")
            << "XDG_MUSIC_DIR=\"" << music.string() << "\"\n";
        PlayerFixture::SetUp();
    }
    std::vector<std::string> SongCalls() {
        std::lock_guard l(audio.mutex);
        std::vector<std::string> found;
        for (const auto& c : audio.calls)
            if (c.find("songs") != std::string::npos)
                found.push_back(c);
        return found;
    }
    fs::path music;
};

TEST_F(PlayerExtras, TitlesHeardGoToTheRecentListOnceEach) {
    QSignalSpy heard(player.get(), &core::PlayerCore::titleHeard);
    player->restoreChoices(); // as the program does at start: the list and its file
    StartStation();
    player->handleStatus({StatusTitle, 0, "Artist - Song"}); // the same title again
    player->handleStatus({StatusTitle, 0, ""});
    player->handleStatus({StatusTitle, 0, "Next - Song"});
    ASSERT_EQ(heard.count(), 2);
    const auto& entries = player->recentTitles().entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].title, "Next - Song");
    EXPECT_EQ(entries[1].title, "Artist - Song");
    EXPECT_EQ(entries[0].station, "Test FM");

    // They survive a restart.
    core::PlayerCore later;
    later.restoreChoices();
    EXPECT_EQ(later.recentTitles().entries(), entries);
}

TEST_F(PlayerExtras, SongRecordingFollowsTheStreamIntoTheStationsMusicFolder) {
    const std::string folder = (music / "Tembrik" / "Test FM").string();
    player->setSongRecording(true); // nothing plays yet: nothing to record
    EXPECT_TRUE(SongCalls().empty());

    const std::uint32_t first = StartStation();
    ASSERT_TRUE(WaitFor([&] { return !SongCalls().empty(); }));
    EXPECT_EQ(SongCalls(), (std::vector<std::string>{"songs " + std::to_string(first) + " " + folder}));

    // Another station: its stream records into its own folder.
    audio.fills = {80};
    player->openStation({"http://127.0.0.1:1/other", "Rock/Pop: 24h", "0"});
    ASSERT_TRUE(WaitFor([&] { return SongCalls().size() == 2; }));
    const std::uint32_t second = State().StreamHandle;
    EXPECT_EQ(SongCalls().back(),
              "songs " + std::to_string(second) + " " + (music / "Tembrik" / "Rock_Pop_ 24h").string());

    player->setSongRecording(false);
    EXPECT_EQ(SongCalls().back(), "stop songs " + std::to_string(second));
    // The choice is kept for the next run.
    EXPECT_FALSE(ReadListenerChoices(dir.path()).recordSongs);
    player->setSongRecording(true);
    EXPECT_TRUE(ReadListenerChoices(dir.path()).recordSongs);
    core::PlayerCore later;
    later.restoreChoices();
    EXPECT_TRUE(later.songRecording());
}

TEST_F(PlayerExtras, AFailureToWriteOrARefusalTurnsSongRecordingOffWithItsReason) {
    QSignalSpy stopped(player.get(), &core::PlayerCore::songRecordingStopped);
    StartStation();
    player->setSongRecording(true);
    ASSERT_TRUE(WaitFor([&] { return !SongCalls().empty(); }));

    // The engine could not write a song (a full disk), on its own thread.
    FakeAudio::Songs songs;
    {
        std::lock_guard l(audio.mutex);
        songs = audio.songs[State().StreamHandle];
    }
    ASSERT_TRUE(songs.failed);
    std::thread([&] { songs.failed("No space left on device"); }).join();
    ASSERT_TRUE(WaitFor([&] { return stopped.count() == 1; }));
    EXPECT_FALSE(player->songRecording());
    EXPECT_TRUE(stopped.first().at(0).toString().contains("No space left on device"));
    EXPECT_FALSE(ReadListenerChoices(dir.path()).recordSongs);

    // A stream the engine cannot cut into songs (or a folder it cannot make) is refused at once.
    audio.songRefusal = "songs are recorded from MP3 and AAC streams only";
    player->setSongRecording(true);
    ASSERT_EQ(stopped.count(), 2);
    EXPECT_FALSE(player->songRecording());
    EXPECT_TRUE(stopped.last().at(0).toString().contains("MP3 and AAC"));
}

} // namespace
