#pragma once
// The program's volume keys: Up, Down and the keypad's plus and minus move the main volume slider by
// 1, by 10 with Shift, while the main window (or one of its controls) has the keyboard focus, and
// then reach no control of it (the grids do not scroll, the slider does not take them twice).
// Every other window keeps these keys for its own controls: a dialog's file list, a text box, the
// results of Find stations. The main keyboard's plus and minus are left alone, and an open popup
// menu keeps its arrow keys. GUI thread only.
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QSlider;

class VolumeKeyFilter : public QObject {
public:
    // `volume` is the main window's slider; the window it lies in is the one the keys act in.
    VolumeKeyFilter(QSlider* volume, QObject* parent);

    // Filters every event of the application from now on; installing it again changes nothing.
    void install();

    // How far the key moves the volume: 0 for keys that are not volume keys.
    static int Step(const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when `watched` is the main window or a control in it (not a window of its own, such as a
    // dialog the main window owns).
    bool onMainWindow(const QObject* watched) const;

    QPointer<QSlider> volume_;
    bool installed_ = false;
};
