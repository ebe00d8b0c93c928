#include "FirstFrame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// Watches the window's native window for its first exposure; lives on the GUI thread and deletes
// itself once the work has been posted.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* window, std::function<void()> work, std::chrono::milliseconds latest)
        : QObject(window), work_(std::move(work)) {
        if (QWindow* native = window->windowHandle())
            native->installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { post(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            post();
        return false;
    }

private:
    // Posted, not run here: the expose is still being handled, and the frame is drawn after the
    // filters have seen it.
    void post() {
        if (!work_)
            return;
        QTimer::singleShot(0, parent(), std::move(work_));
        work_ = nullptr;
        deleteLater();
    }

    std::function<void()> work_;
};

} // namespace

void AfterFirstFrame(QWidget* window, std::function<void()> work, std::chrono::milliseconds latest) {
    new FirstFrameWatch(window, std::move(work), latest);
}
