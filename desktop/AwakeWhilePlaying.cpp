#include "AwakeWhilePlaying.h"

#include "SleepInhibitor.h"

#include "core/PlayerCore.h"

#include <QPointer>
#include <QTimer>

namespace desktop {

void KeepAwakeWhilePlaying(core::PlayerCore& player, SleepInhibitor& inhibitor) {
    QObject::connect(&player, &core::PlayerCore::playingChanged, &inhibitor,
                     [player = QPointer<core::PlayerCore>(&player), &inhibitor](bool playing) {
                         if (playing) {
                             inhibitor.hold(QStringLiteral("Playing %1").arg(player->stationTitle()));
                             return;
                         }
                         // Opening another station stops the old one before it starts the new one,
                         // within one command: what plays is known once that command is done.
                         QTimer::singleShot(0, &inhibitor, [player, &inhibitor] {
                             if (!player || !player->underway())
                                 inhibitor.release();
                         });
                     });
}

} // namespace desktop
