#pragma once
// The player with no window on the scripted engine, in a program folder of the test's own.
#include "FakeAudio.h"
#include "ProgramDirFixture.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "playback/StatusChannel.h"
#include "playback/StreamWorker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <thread>

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlayerState();
        playback::SetAudioForTesting(&audio);
        player = std::make_unique<core::PlayerCore>();
        ASSERT_TRUE(player->initEngine());
        player->controlsReadyTimer->setInterval(30);
        QObject::connect(player.get(), &core::PlayerCore::statusLineChanged,
                         [this](const QString& line) { lines << line; });
        QObject::connect(player.get(), &core::PlayerCore::playingChanged,
                         [this](bool playing) { playingReports.push_back(playing); });
    }
    void TearDown() override {
        playback::CancelStreamWorkers();
        QElapsedTimer t;
        t.start();
        while (!playback::WaitForStreamWorkers(std::chrono::milliseconds(5)) && t.elapsed() < 5000)
            QCoreApplication::processEvents();
        player->freeEngine();
        player.reset();
        // Nothing may reach the real engine, nor this test's engine once it is gone.
        static FakeAudio idle;
        playback::SetAudioForTesting(&idle);
    }

    template <typename Pred> bool WaitFor(Pred pred, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return pred();
    }

    // Opens a station on the main engine and waits until its title shows and its worker is done.
    std::uint32_t StartStation(const std::string& url = "http://127.0.0.1:1/radio") {
        audio.fills = {10, 50, 80};
        audio.tag = "StreamTitle='Artist - Song';StreamUrl='';";
        const auto before = State().StreamHandle.load();
        player->openStation({url, "Test FM", "0"});
        EXPECT_TRUE(WaitFor([&] {
            return player->statusLine() == "Artist - Song" && State().StreamHandle != before &&
                   playback::WaitForStreamWorkers(std::chrono::milliseconds(0));
        })) << player->statusLine().toStdString();
        return State().StreamHandle;
    }

    int Opens() {
        std::lock_guard l(audio.mutex);
        return static_cast<int>(audio.openedUrls.size());
    }

    // The end notification of a stream, from a thread of the engine's as the library sends it.
    void EndStream(std::uint32_t stream) {
        playback::SyncRoutine end;
        {
            std::lock_guard l(audio.mutex);
            end = audio.endSyncs[stream];
        }
        ASSERT_TRUE(end) << "no end notification for stream " << stream;
        std::thread(end).join();
    }

    ProgramDirFixture dir{"player-core"};
    FakeAudio audio;
    std::unique_ptr<core::PlayerCore> player;
    QStringList lines;
    std::vector<bool> playingReports;
};
