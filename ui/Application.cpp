#include "Application.h"

#include "ErrorBox.h"

#include <exception>

TembrikApplication::TembrikApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The application id: Wayland compositors find the window's name and icon in tembrik.desktop by
    // it, and the desktop portal keeps the global shortcuts the user bound under it. Set before the
    // first window exists, which is when the compositor learns it.
    setDesktopFileName("tembrik");
}

bool TembrikApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
    // The event counts as handled: what the handler did before the error stays done.
    return true;
}
