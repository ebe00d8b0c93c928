/*
 * Drives the main window's playback side through a fixture window and a scripted audio engine.
 * Tests feed status reports straight into the window's player, press buttons, move the volume
 * slider and wait on stream workers. They then check the now-playing label, the busy state, the
 * calls the engine recorded and the shared player state. The window reads fields such as
 * RecordState, StreamHandle, CurrentUrl and UseSecondPlayer from that shared state instead of
 * taking arguments, so tests set them before acting. Retry tests call streamEnded with the current
 * request, so the window treats each end as one from the live connection.
 */
#include "MainWindowFixture.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "playback/StatusChannel.h"
#include "playback/StreamWorker.h"
#include "tembrik/mediaplayer/MediaPlayer.h"
#include "ui/ErrorBox.h"
#include "ui/MainWindow.h"
#include "ui/widgets/ImageControl.h"
#include "ui/widgets/LogoGrid.h"
#include "ui/widgets/ShadowLabel.h"
#include "ui/widgets/SkinSlider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <fstream>

using tembrik::mediaplayer::PlayState;

// Fixture whose window runs in the program folder named playback-window.
class PlaybackWindow : public MainWindowFixture {
protected:
    PlaybackWindow() : MainWindowFixture("playback-window") {}

    // Builds a status record and hands it to the window's player by a direct call, on the test's
    // thread; value and text default to empty for the codes the tests send without them.
    void Report(StatusCode code, int value = 0, const QString& text = {}) {
        form->player().handleStatus({code, value, text});
    }
};

TEST_F(PlaybackWindow, StatusReportsDriveTheLabelAndTheBusyState) {
    // Controls are enabled first, so the busy state seen afterwards comes from the report and not
    // from how the fixture left the window.
    form->enablePlaybackControls();
    Report(StatusConnecting);
    EXPECT_EQ(Label(), "Connection...");
    EXPECT_TRUE(form->player().controlsReadyTimer->isActive());
    EXPECT_TRUE(Busy());

    // Buffering fills are shown as given: a negative fill and a full 100 both appear verbatim
    // after the same prefix.
    const struct {
        int fill;
        const char* text;
    } fills[] = {{42, "Buffering... 42%"}, {-3, "Buffering... -3%"}, {100, "Buffering... 100%"}};
    for (const auto& f : fills) {
        // Re-enabling before each report shows that every buffering report, not just the first,
        // makes the window busy again.
        form->enablePlaybackControls();
        Report(StatusBuffering, f.fill);
        EXPECT_EQ(Label(), f.text);
        EXPECT_TRUE(Busy());
    }

    // A title replaces the label text and ends the busy state; headers that come after change
    // neither.
    Report(StatusTitle, 0, "Кино - Звезда");
    EXPECT_EQ(Label(), "Кино - Звезда");
    EXPECT_FALSE(Busy());

    Report(StatusHeaders, 0, "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(Label(), "Кино - Звезда");
    EXPECT_FALSE(Busy());

    // While a recording is being requested a title changes nothing.
    State().RecordState = 1;
    // Disabled controls stand for the busy state a pending recording holds, so the title's lack of
    // effect on Busy is visible.
    form->disablePlaybackControls();
    Report(StatusTitle, 0, "Other");
    EXPECT_EQ(Label(), "Кино - Звезда");
    EXPECT_TRUE(Busy());
    State().RecordState = 0;
}

TEST_F(PlaybackWindow, AFailedOpenResetsTheEngineAndLeavesTheControlsReady) {
    // A stored handle gives the failure path a channel to stop; the expected call text stop 9
    // comes from it.
    State().StreamHandle = 9;
    // Init count taken first: a failed open must re-initialise the engine exactly once and leave
    // prebuffering at 0 percent.
    const int inits = audio.inits;
    Report(StatusConnecting);
    Report(StatusFailed);
    EXPECT_EQ(Label(), "No signal");
    EXPECT_FALSE(Busy());
    EXPECT_EQ(audio.inits, inits + 1);
    EXPECT_TRUE(audio.called("stop 9"));
    EXPECT_EQ(audio.Options().prebufferPercent, 0);
}

TEST_F(PlaybackWindow, ControlsReadyTimerEndsABusyStateAndBufferingStartsAnotherOne) {
    // A 30 ms interval lets the timer fire inside the wait instead of after its configured delay.
    form->player().controlsReadyTimer->setInterval(30);
    Report(StatusConnecting);
    EXPECT_TRUE(Busy());
    ASSERT_TRUE(WaitFor([&] { return !form->player().controlsReadyTimer->isActive(); }));
    EXPECT_FALSE(Busy());
    Report(StatusBuffering, 50);
    EXPECT_TRUE(Busy());
    // With a recording requested the tick leaves the controls alone.
    State().RecordState = 1;
    // With RecordState at 1 a new connecting report restarts the timer, but its expiry now leaves
    // Busy true, unlike the first half.
    Report(StatusConnecting);
    ASSERT_TRUE(WaitFor([&] { return !form->player().controlsReadyTimer->isActive(); }));
    EXPECT_TRUE(Busy());
}

TEST_F(PlaybackWindow, ThePlayRequestRunsAStationThroughToItsTitle) {
    // The scripted engine reports these fills in turn, then the stream metadata tag whose
    // StreamTitle part becomes the label.
    audio.fills = {10, 50, 80};
    audio.tag = "StreamTitle='Artist - Song';StreamUrl='';";
    State().CurrentUrl.set("http://127.0.0.1:1/mp3");
    State().UseSecondPlayer.set("0");
    // Play starts a stream worker, so the label is polled; on failure the message shows the last
    // label and how many URLs were opened.
    form->onPlayClicked();
    ASSERT_TRUE(WaitFor([&] { return Label() == "Artist - Song"; }))
        << Label().toStdString() << " opened " << audio.openedUrls.size();
    EXPECT_FALSE(Busy());
    EXPECT_EQ(audio.openedUrls, (std::vector<std::string>{"http://127.0.0.1:1/mp3"}));
    // The handle the worker stored in the shared state is the one the engine was told to play.
    EXPECT_TRUE(audio.called("play " + std::to_string(State().StreamHandle.load())));
}

TEST_F(PlaybackWindow, AStationForTheSecondPlayerStartsNoWorker) {
    // UseSecondPlayer set to 1 sends the station to the second media player, so the main engine
    // opens nothing.
    State().CurrentUrl.set("http://127.0.0.1:1/hls.m3u8");
    State().UseSecondPlayer.set("1");
    form->player().connectCurrentStation();
    EXPECT_EQ(form->player().secondPlayer()->url(), "http://127.0.0.1:1/hls.m3u8");
    // A zero wait succeeds at once only when no stream worker is running.
    EXPECT_TRUE(playback::WaitForStreamWorkers(std::chrono::milliseconds(0)));
    EXPECT_TRUE(audio.openedUrls.empty());

    // Stop reaches the main engine too: it stops and frees handle 4, yet the handle stays stored
    // in the shared state.
    State().StreamHandle = 4;
    form->onStopClicked(); // Stop silences both engines
    EXPECT_EQ(form->player().secondPlayer()->playState(), PlayState::Stopped);
    EXPECT_TRUE(audio.called("stop 4"));
    EXPECT_TRUE(audio.called("free 4"));
    EXPECT_EQ(State().StreamHandle.load(), 4u);
}

TEST_F(PlaybackWindow, VolumeReachesBothEnginesAndTheNumber) {
    // Slider value 60 becomes engine volume 0.60 on handle 3, the label text and the stored
    // VolumePosition.
    State().StreamHandle = 3;
    form->volumeSlider->setValue(60);
    EXPECT_EQ(form->volumeLabel->text(), "60");
    EXPECT_TRUE(audio.called("volume 3 0.60"));
    EXPECT_EQ(State().VolumePosition.load(), 60);
    // The second media player, created later for a station that needs it, starts at that volume.
    EXPECT_EQ(form->player().secondPlayer(), nullptr);
    // ensureSecondPlayer creates the player on first use with the slider's current volume; later
    // slider moves reach it directly.
    EXPECT_EQ(form->player().ensureSecondPlayer().volume(), 60);
    form->volumeSlider->setValue(30);
    EXPECT_EQ(form->player().secondPlayer()->volume(), 30);
    // The slider clamps 250 to its maximum of 100, and the label follows the clamped value.
    form->volumeSlider->setValue(250);
    EXPECT_EQ(form->volumeSlider->value(), 100);
    EXPECT_EQ(form->volumeLabel->text(), "100");
}

TEST_F(PlaybackWindow, MuteAndUnmute) {
    State().StreamHandle = 3;
    // Muting remembers the slider's 40 in VolumeBeforeMute and sends 0.00 to the engine; the
    // second toggle brings the slider back to 40.
    form->volumeSlider->setValue(40);
    form->toggleMute();
    EXPECT_EQ(form->volumeSlider->value(), 0);
    EXPECT_EQ(form->muteIcon->hint(), "Mute Off");
    EXPECT_EQ(State().Muted, 1);
    EXPECT_EQ(State().VolumeBeforeMute, 40);
    EXPECT_TRUE(audio.called("volume 3 0.00"));
    form->toggleMute();
    EXPECT_EQ(form->volumeSlider->value(), 40);
    EXPECT_EQ(form->muteIcon->hint(), "Mute On");
    EXPECT_EQ(State().Muted, 0);

    // Muted, then the slider moves to 10: the picture still says muted and the next click mutes.
    form->toggleMute();
    form->volumeSlider->setValue(10);
    EXPECT_EQ(State().Muted, 0);
    EXPECT_EQ(form->muteIcon->hint(), "Mute Off");
    // Because Muted is now 0, this toggle mutes again and stores the slider's current 10 as the
    // volume to restore, not the earlier 40.
    form->toggleMute();
    EXPECT_EQ(form->volumeSlider->value(), 0);
    EXPECT_EQ(State().VolumeBeforeMute, 10);
    EXPECT_EQ(form->muteIcon->hint(), "Mute Off");
    EXPECT_EQ(State().Muted, 1);
}

TEST_F(PlaybackWindow, MuteAtZeroMakesNoVolumeCall) {
    State().StreamHandle = 3;
    form->volumeSlider->setValue(0);
    // The log is cleared after the slider reaches 0, so only calls made by the two toggles are
    // checked.
    audio.calls.clear();
    form->toggleMute();
    EXPECT_EQ(State().Muted, 1);
    form->toggleMute();
    EXPECT_EQ(State().Muted, 0);
    EXPECT_EQ(form->volumeSlider->value(), 0);
    // rfind from position 0 tests whether a recorded call starts with volume.
    for (const auto& c : audio.calls)
        EXPECT_EQ(c.rfind("volume", 0), std::string::npos) << c;
}

TEST_F(PlaybackWindow, AMissingSpeakerPictureIsAnErrorAfterTheSliderMoved) {
    // Without the speaker-off picture, the toggle reports one File not found error after the
    // slider has already dropped to 0.
    std::filesystem::remove(dir.path() / "voloff.png");
    form->volumeSlider->setValue(40);
    form->toggleMute();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front(), "File not found");
    EXPECT_EQ(form->volumeSlider->value(), 0);
    // The sound is muted all the same; only the picture is missing.
    EXPECT_EQ(State().Muted, 1);
}

TEST_F(PlaybackWindow, PressingTheNowPlayingLineCopiesIt) {
    // Connecting puts known text on the label to be copied.
    Report(StatusConnecting);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        // Clipboard and messages are cleared per button, so each pass checks only its own press.
        QGuiApplication::clipboard()->clear();
        messages.clear();
        // A synthetic press at a local point inside the label, with its global position mapped
        // from the same point; both buttons must copy the label and show the one confirmation.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2),
                          form->nowPlaying->mapToGlobal(QPointF(2, 2)), button, button, Qt::NoModifier);
        QApplication::sendEvent(form->nowPlaying, &press);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "Connection...");
        EXPECT_EQ(messages, QStringList{"Название композиции сохранено в буфер."});
    }
}

TEST_F(PlaybackWindow, HoverUnderlinesAndRestoresTheFont) {
    // The whole font is saved, so the restore is checked against every font property and not just
    // the underline flag.
    const QFont before = form->nowPlaying->font();
    form->underlineNowPlaying();
    EXPECT_TRUE(form->nowPlaying->font().underline());
    form->plainNowPlaying();
    EXPECT_EQ(form->nowPlaying->font(), before);
}

TEST_F(PlaybackWindow, AStreamThatKeepsEndingIsRetriedWithGrowingWaits) {
    // Every fill is 90, and streamEnded is called directly with the current request and a 200 ms
    // duration to stand in for each early end.
    State().CurrentUrl.set("http://127.0.0.1:1/drops");
    State().UseSecondPlayer.set("0");
    audio.fills = {90, 90, 90, 90};
    form->player().connectCurrentStation();
    // A zero wait passes if the worker already finished; otherwise the loop polls with 1 ms waits
    // until it has.
    ASSERT_TRUE(playback::WaitForStreamWorkers(std::chrono::seconds(0)) ||
                WaitFor([] { return playback::WaitForStreamWorkers(std::chrono::milliseconds(1)); }));
    // The first early end reconnects at once.
    form->player().streamEnded(playback::CurrentRequest(), std::chrono::milliseconds(200));
    ASSERT_TRUE(WaitFor([&] { return audio.openedUrls.size() == 2; }));
    // The reconnect's worker is waited out first, so CurrentRequest names that reconnect when the
    // second end arrives.
    WaitFor([] { return playback::WaitForStreamWorkers(std::chrono::milliseconds(1)); });
    // The second waits a second, showing that there is no signal; a newer request cancels the wait.
    form->player().streamEnded(playback::CurrentRequest(), std::chrono::milliseconds(200));
    EXPECT_EQ(Label(), "No signal");
    // One event pass runs whatever is already queued; the delayed retry must not have fired yet,
    // so only two URLs are open.
    QApplication::processEvents();
    EXPECT_EQ(audio.openedUrls.size(), 2u);
    // Stop starts a newer request; waiting 1300 ms, past the retry's one-second delay, shows the
    // stale retry never opens a third URL.
    form->onStopClicked();
    WaitFor([] { return false; }, 1300);
    EXPECT_EQ(audio.openedUrls.size(), 2u);
}

TEST_F(PlaybackWindow, ChoosingASecondPlayerStationCancelsAPendingRetry) {
    // Station 3 goes to the second player, at an address nobody answers.
    std::ofstream(dir.path() / "Stations" / "play3.txt", std::ios::binary)
        << "http://127.0.0.1:1/second\r\nSecond\r\n1\r\n";
    State().CurrentUrl.set("http://127.0.0.1:1/drops");
    State().UseSecondPlayer.set("0");
    audio.fills = {90, 90, 90};
    form->player().connectCurrentStation();
    ASSERT_TRUE(WaitFor([] { return playback::WaitForStreamWorkers(std::chrono::milliseconds(1)); }));
    form->player().streamEnded(playback::CurrentRequest(), std::chrono::milliseconds(200));
    ASSERT_TRUE(WaitFor([&] { return audio.openedUrls.size() == 2; }));
    WaitFor([] { return playback::WaitForStreamWorkers(std::chrono::milliseconds(1)); });
    form->player().streamEnded(playback::CurrentRequest(),
                               std::chrono::milliseconds(200)); // a retry waits a second
    ASSERT_EQ(Label(), "No signal");

    // Each connection the second player starts shows its connecting text once.
    int connecting = 0;
    // last holds the previous status, so repeated notifications of the same text count once; only
    // a change into the connecting text is counted.
    QString last;
    QObject::connect(&form->player().ensureSecondPlayer(), &tembrik::mediaplayer::MediaPlayer::statusChanged,
                     form.get(), [&] {
                         const QString now = form->player().secondPlayer()->status();
                         if (now != last && now == QString::fromUtf8("Подключение..."))
                             ++connecting;
                         last = now;
                     });
    // Row 2 of the grid is station 3, the second-player station written at the start of the test.
    form->stationCellSelected(2, 0);
    ASSERT_EQ(form->player().secondPlayer()->url(), "http://127.0.0.1:1/second");
    // Well past the retry's second: the stale retry neither opened the old station nor restarted
    // the second player.
    WaitFor([] { return false; }, 2500);
    EXPECT_EQ(audio.openedUrls.size(), 2u);
    // At most one connecting transition means the stale retry did not restart the second player.
    EXPECT_LE(connecting, 1);
    EXPECT_EQ(form->player().secondPlayer()->url(), "http://127.0.0.1:1/second");
}

TEST_F(PlaybackWindow, TheSecondPlayersStatusReachesTheLabelsUnlessItIsStopped) {
    // A bitrate-like hint is set first, so the test can see whether a status overwrites it.
    form->stationTitle->setToolTip("128 Кбит/с");
    // A status without "/с" is shown whole and leaves the station label's hint alone.
    form->player().ensureSecondPlayer().setUrl("file:///tmp/not-a-stream.mp3");
    ASSERT_TRUE(WaitFor([&] { return Label() == "Ошибка: неподдерживаемый адрес"; }))
        << Label().toStdString();
    EXPECT_EQ(form->stationTitle->toolTip(), "128 Кбит/с");
    // Stopped: both labels keep what they show.
    form->nowPlaying->setCaption("Last title");
    form->player().secondPlayer()->stop();
    ASSERT_TRUE(WaitFor([&] { return form->player().secondPlayer()->playState() == PlayState::Stopped; }));
    // The handler is called by hand after the stop and queued events are run, so any late update
    // would show in the labels.
    form->player().secondPlayerStatusChanged();
    QApplication::processEvents();
    EXPECT_EQ(Label(), "Last title");
    EXPECT_EQ(form->stationTitle->toolTip(), "128 Кбит/с");
}
