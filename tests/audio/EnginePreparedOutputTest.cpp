// The output opened ahead of init() (prepareSoundOutput), against the fixtures' sound server. The
// preparation is once per process, and ctest runs each test in a process of its own. Each test's
// engine has a client name of its own, so the server's client list shows which connections are
// its: init() must take the prepared connection rather than open a second one, and must never take
// one prepared for another device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "support/EngineFixture.h"

namespace tembrik::audio::test {
namespace {

using namespace std::chrono_literals;

// How many clients of the sound server go by `name`; -1 when pactl cannot tell.
int clientsNamed(const std::string& name) {
    auto list = runCommand("pactl list clients 2>/dev/null");
    if (!list)
        return -1;
    const std::string wanted = "application.name = \"" + name + "\"";
    int count = 0;
    std::istringstream lines(*list);
    for (std::string line; std::getline(lines, line);)
        count += line.find(wanted) != std::string::npos ? 1 : 0;
    return count;
}

EngineConfig configFor(const PrivateSink& sink, const std::string& test) {
    EngineConfig config;
    config.sinkName = sink.name();
    config.applicationName = "tembrik-" + test + "-" + std::to_string(getpid());
    return config;
}

TEST(PreparedOutput, InitTakesTheConnectionPreparedForItAndAnInitAfterFreeOpensItsOwn) {
    TEMBRIK_REQUIRE_ENV("PULSE_SERVER");
    PrivateSink sink;
    ASSERT_TRUE(sink.ok()) << "pactl could not load a null sink";
    const EngineConfig config = configFor(sink, "prepared");
    prepareSoundOutput(config);
    // The preparation connects on its own, before any engine asks.
    ASSERT_TRUE(eventually([&] { return clientsNamed(config.applicationName) == 1; }, 5s));
    prepareSoundOutput(config); // once per process: no second connection
    Engine engine;
    ASSERT_TRUE(engine.init(config)) << engine.initError();
    EXPECT_EQ(clientsNamed(config.applicationName), 1);
    engine.free();
    EXPECT_TRUE(eventually([&] { return clientsNamed(config.applicationName) == 0; }, 5s));
    // The reset's init after a free: the preparation is spent, the engine connects again.
    ASSERT_TRUE(engine.init(config)) << engine.initError();
    EXPECT_EQ(clientsNamed(config.applicationName), 1);
    engine.free();
}

TEST(PreparedOutput, AConnectionPreparedForAnotherDeviceIsClosedAndNeverUsed) {
    TEMBRIK_REQUIRE_ENV("PULSE_SERVER");
    PrivateSink prepared, wanted;
    ASSERT_TRUE(prepared.ok() && wanted.ok()) << "pactl could not load a null sink";
    const EngineConfig elsewhere = configFor(prepared, "elsewhere");
    prepareSoundOutput(elsewhere);
    ASSERT_TRUE(eventually([&] { return prepared.playbackStreams() == 1; }, 5s));
    EngineConfig config = elsewhere;
    config.sinkName = wanted.name();
    Engine engine;
    ASSERT_TRUE(engine.init(config)) << engine.initError();
    // The prepared connection went when init() saw it was for another device; the engine's own is
    // the only one left, and what plays goes to the device asked for.
    EXPECT_TRUE(eventually([&] { return clientsNamed(config.applicationName) == 1; }, 5s));
    TestServer server;
    const std::string& mp3 = mp3Tone();
    server.route("/tone.mp3", [&mp3](Connection& c) {
        c.send(TestServer::httpHeader(200, "audio/mpeg", static_cast<long long>(mp3.size())) + mp3);
    });
    auto opened = engine.openUrl(server.url("/tone.mp3"));
    ASSERT_TRUE(opened) << opened.error.text();
    ASSERT_TRUE(engine.play(opened.stream));
    EXPECT_TRUE(eventually([&] { return wanted.playbackStreams() == 1; }, 5s));
    EXPECT_EQ(prepared.playbackStreams(), 0);
    engine.free();
}

TEST(PreparedOutput, AFailedPreparationIsTheFailureOfTheInitThatTakesIt) {
    EngineConfig config;
    config.server = "unix:/nonexistent/tembrik-test-socket";
    config.connectTimeoutMs = 200;
    prepareSoundOutput(config);
    Engine engine;
    EXPECT_FALSE(engine.init(config));
    EXPECT_NE(engine.initError().find("no sound server"), std::string::npos) << engine.initError();
    // Nothing is left prepared: a later init with the same config tries again, and fails again.
    EXPECT_FALSE(engine.init(config));
}

} // namespace
} // namespace tembrik::audio::test
