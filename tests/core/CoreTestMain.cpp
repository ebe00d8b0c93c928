// GoogleTest entry of the player's tests: no GUI, only Qt Core's event loop.
#include "tembrik/mediaplayer/MediaPlayerConfig.h"

#include "core/PlayerCore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    // The music folder comes from the user's folders file: the run gets a configuration of its own.
    QTemporaryDir configHome;
    if (configHome.isValid())
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    QCoreApplication app(argc, argv);
    core::SecondPlayerConfig().audioOutput = "null";
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
