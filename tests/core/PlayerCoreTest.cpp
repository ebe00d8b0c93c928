// The player on its own, with no window: a whole station start, a title change, a drop and its
// reconnect, and a recording, on the scripted engine. Only Qt Core runs here.
#include "PlayerFixture.h"

#include <QSignalSpy>

#include <fstream>
#include <sstream>

namespace {

using PlayerCoreTest = PlayerFixture;

TEST_F(PlayerCoreTest, AStationStartsConnectsBuffersAndShowsItsTitle) {
    QSignalSpy station(player.get(), &core::PlayerCore::stationChanged);
    QSignalSpy controls(player.get(), &core::PlayerCore::controlsEnabledChanged);
    EXPECT_FALSE(player->stationOpened());

    const std::uint32_t stream = StartStation();

    ASSERT_EQ(station.count(), 1);
    EXPECT_EQ(station.at(0).at(0).toString(), "Test FM");
    EXPECT_TRUE(player->stationOpened());
    EXPECT_EQ(State().CurrentUrl.get(), "http://127.0.0.1:1/radio");
    // What a user saw on the way, in order.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.front(), "Connection...");
    EXPECT_TRUE(lines.contains("Buffering... 50%")) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines.back(), "Artist - Song");
    // The controls were held back while it connected and came back with the title.
    ASSERT_GE(controls.count(), 2);
    EXPECT_FALSE(controls.first().at(0).toBool());
    EXPECT_TRUE(controls.last().at(0).toBool());
    EXPECT_TRUE(player->controlsEnabled());

    EXPECT_TRUE(audio.called("play " + std::to_string(stream)));
    ASSERT_TRUE(WaitFor([&] { return player->playing(); }));
    EXPECT_TRUE(player->underway());

    player->stop();
    EXPECT_FALSE(player->playing());
    EXPECT_FALSE(player->underway());
    EXPECT_TRUE(audio.called("free " + std::to_string(stream)));
}

TEST_F(PlayerCoreTest, ATitleReportedByTheEngineReplacesTheStatusLine) {
    StartStation();
    // A metadata change reaches the player through the status channel from the engine's thread,
    // which waits until the GUI thread has handled it.
    std::thread engine([] { MainStatusChannel().send({StatusTitle, 0, "Next - Song"}); });
    ASSERT_TRUE(WaitFor([&] { return player->statusLine() == "Next - Song"; }));
    engine.join();
    EXPECT_EQ(lines.back(), "Next - Song");
    EXPECT_EQ(lines.count("Next - Song"), 1); // announced once
}

TEST_F(PlayerCoreTest, ADroppedStreamReconnectsAtOnceThenWaitsWhileItKeepsDropping) {
    const std::uint32_t first = StartStation();
    ASSERT_EQ(Opens(), 1);
    ASSERT_TRUE(WaitFor([&] { return player->playing(); }));

    // The first drop reconnects at once; the station stays underway all along.
    EndStream(first);
    ASSERT_TRUE(WaitFor([&] { return Opens() == 2; }));
    EXPECT_TRUE(player->underway());
    ASSERT_TRUE(WaitFor([&] {
        return State().StreamHandle != first && playback::WaitForStreamWorkers(std::chrono::milliseconds(0));
    }));
    ASSERT_TRUE(WaitFor([&] { return player->playing(); }));
    const std::uint32_t second = State().StreamHandle;

    // It dropped again at once: now the player says so and waits a second before it retries.
    lines.clear();
    EndStream(second);
    ASSERT_TRUE(WaitFor([&] { return lines.contains("No signal"); }));
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(player->underway());
    EXPECT_EQ(Opens(), 2);
    ASSERT_TRUE(WaitFor([&] { return Opens() == 3; }, 3000));

    // A late end of the first stream, long outdated, changes nothing.
    lines.clear();
    EndStream(first);
    QCoreApplication::processEvents();
    EXPECT_FALSE(lines.contains("No signal"));

    // Stop ends the retries for good.
    ASSERT_TRUE(WaitFor([&] { return playback::WaitForStreamWorkers(std::chrono::milliseconds(0)); }));
    player->stop();
    const int opened = Opens();
    EXPECT_FALSE(player->underway());
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(Opens(), opened);
}

TEST_F(PlayerCoreTest, ARecordingIsTakenFromTheStreamAndSavedUnderTheChosenName) {
    const std::uint32_t stream = StartStation();

    EXPECT_EQ(player->record(), core::RecordStep::Started);
    EXPECT_TRUE(player->recording());
    EXPECT_EQ(player->statusLine(), "Идёт запись: Artist - Song");
    EXPECT_FALSE(player->controlsEnabled());
    audio.Download(stream, "ICY 200 OK\r\n\r\n", 0);
    audio.Download(stream, "first block ");
    audio.Download(stream, "second block");
    EXPECT_EQ(State().RecordState, 2);

    // The second press ends the take and plays the station again; the caller names the take.
    EXPECT_EQ(player->record(), core::RecordStep::Finished);
    EXPECT_TRUE(player->controlsEnabled());
    audio.Download(stream, nullptr, 0); // the stopped stream's download ends
    const auto error = player->saveTake(QString::fromStdString((dir.path() / "take").string()));
    ASSERT_FALSE(error.has_value()) << error->toStdString();
    std::ifstream in(dir.path() / "take.mp3", std::ios::binary); // the name gets ".mp3"
    std::ostringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), "first block second block");
    EXPECT_FALSE(player->hasUnsavedTake());
}

TEST_F(PlayerCoreTest, ATakeCutShortByTheStationWaitsToBeSavedBeforeANewOne) {
    const std::uint32_t stream = StartStation();
    ASSERT_EQ(player->record(), core::RecordStep::Started);
    audio.Download(stream, "ICY 200 OK\r\n\r\n", 0);
    audio.Download(stream, "cut short");
    audio.Download(stream, nullptr, 0); // the server closed the stream
    ASSERT_TRUE(WaitFor([&] { return player->statusLine().startsWith("Recording stopped: "); }));
    EXPECT_TRUE(player->statusLine().endsWith("Press Record to save it."))
        << player->statusLine().toStdString();
    EXPECT_TRUE(player->hasUnsavedTake());
    EXPECT_FALSE(player->unsavedTakeCause().isEmpty());

    // Record now asks first; nothing is replaced until the user settles the take.
    EXPECT_EQ(player->record(), core::RecordStep::UnsavedTake);
    EXPECT_TRUE(player->hasUnsavedTake());
    player->discardTake();
    EXPECT_FALSE(player->hasUnsavedTake());
    EXPECT_TRUE(player->unsavedTakeCause().isEmpty());
}

TEST_F(PlayerCoreTest, VolumeAndMuteAreTheEnginesAndComeBackAsTheyWere) {
    QSignalSpy volume(player.get(), &core::PlayerCore::volumeChanged);
    QSignalSpy muted(player.get(), &core::PlayerCore::mutedChanged);
    player->setVolume(60);
    EXPECT_EQ(player->volume(), 60);
    EXPECT_EQ(State().VolumePosition, 60);
    player->toggleMute();
    EXPECT_TRUE(player->muted());
    EXPECT_EQ(player->volume(), 0);
    player->toggleMute();
    EXPECT_FALSE(player->muted());
    EXPECT_EQ(player->volume(), 60);
    ASSERT_EQ(muted.count(), 2);
    EXPECT_EQ(volume.last().at(0).toInt(), 60);
    // Moving the volume up while muted ends the mute.
    player->toggleMute();
    player->setVolume(10);
    EXPECT_FALSE(player->muted());
}

} // namespace
