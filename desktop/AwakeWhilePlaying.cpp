#include "AwakeWhilePlaying.h"

#include "SleepInhibitor.h"

#include "ui/MainWindow.h"
#include "ui/widgets/ShadowLabel.h"

#include <QPointer>
#include <QTimer>

namespace desktop {

void KeepAwakeWhilePlaying(MainWindow& form, SleepInhibitor& inhibitor) {
    QObject::connect(&form, &MainWindow::playingChanged, &inhibitor,
                     [form = QPointer<MainWindow>(&form), &inhibitor](bool playing) {
                         if (playing) {
                             inhibitor.hold(QStringLiteral("Playing %1").arg(form->stationTitle->text()));
                             return;
                         }
                         // Opening another station stops the old one before it starts the new one,
                         // within one handler: what plays is known once that handler is done.
                         QTimer::singleShot(0, &inhibitor, [form, &inhibitor] {
                             if (!form || !form->stationUnderway())
                                 inhibitor.release();
                         });
                     });
}

} // namespace desktop
