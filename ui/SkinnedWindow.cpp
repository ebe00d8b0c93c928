#include "SkinnedWindow.h"

#include "KeyColour.h"
#include "MainWindow.h"
#include "PictureReadAhead.h"
#include "widgets/ImageControl.h"

#include "tembrik/platform/Compositing.h"
#include "tembrik/platform/Errors.h"
#include "tembrik/platform/ProgramDir.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <utility>

namespace {

// A program picture as decoded ahead at start, or decoded now (with no shape: the caller that needs
// one cuts it). Raises FileError when the file is missing or not a PNG.
ReadAheadPicture ReadPicture(const QString& name) {
    const std::filesystem::path file = tembrik::platform::programDir() / name.toStdString();
    if (!QFile::exists(QString::fromStdString(file.string())))
        throw tembrik::platform::FileError::notFound();
    if (ReadAheadPicture ahead = TakeReadAheadPicture(file); !ahead.image.isNull())
        return ahead;
    QImage image = ReadProgramPng(file);
    if (image.isNull())
        throw tembrik::platform::FileError("Bitmap image is not valid");
    return {std::move(image), QRegion()};
}

} // namespace

QPixmap LoadProgramPicture(const QString& name) {
    return QPixmap::fromImage(ReadPicture(name).image);
}

void PutSkin(QWidget* window, ImageControl* image, const QString& background) {
    try {
        const ReadAheadPicture picture = ReadPicture(background);
        // A window a compositor draws shows the picture with its key colour see-through, and takes
        // the shape as its input region only, so that clicks on a see-through corner reach what lies
        // behind it; without a compositor the shape cuts the window.
        image->setPicture(QPixmap::fromImage(window->testAttribute(Qt::WA_TranslucentBackground)
                                                 ? KeyColourTransparent(picture.image)
                                                 : picture.image));
        const QRegion shape = picture.shape.isEmpty() ? KeyColourShape(picture.image) : picture.shape;
        window->setMask(shape.intersected(QRect(QPoint(0, 0), window->size())));
    } catch (const tembrik::platform::FileError&) {
        // Without its picture the window stays a plain rectangle; it still works.
    }
}

namespace {

// Puts the background picture on a window and shapes it when the window is first shown: the Show
// event comes before the window is mapped, so the first frame already has both. A child of the
// window; lives on the GUI thread with it.
class BackgroundAtFirstShow : public QObject {
public:
    BackgroundAtFirstShow(QWidget* window, ImageControl* image, QString background)
        : QObject(window), window_(window), image_(image), background_(std::move(background)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == window_ && e->type() == QEvent::Show) {
            window_->removeEventFilter(this);
            PutSkin(window_, image_, background_);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    ImageControl* image_;
    QString background_;
};

QIcon ProgramIcon() {
    QIcon icon;
    for (const char* name : {"tembrik-16.png", "tembrik-32.png", "tembrik-48.png"}) {
        try {
            icon.addPixmap(LoadProgramPicture(name));
        } catch (const tembrik::platform::FileError&) {
            // A size that is missing is drawn from the others.
        }
    }
    return icon;
}

// Where the compositor places every window (Wayland), a secondary window is a transient child of
// the main window, so it opens beside or over it rather than wherever the compositor likes, and
// goes with it. Set at each show, before the window is mapped; a child of the window.
class BesideMainWindow : public QObject {
public:
    explicit BesideMainWindow(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == window_ && e->type() == QEvent::Show && theMainWindow && theMainWindow != window_) {
            QWindow* main = theMainWindow->windowHandle();
            if (QWindow* handle = window_->windowHandle();
                handle && main && handle->transientParent() != main)
                handle->setTransientParent(main);
        }
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

ImageControl* SetUpSkinnedWindow(QWidget* window, QSize clientSize, const QString& caption,
                                 const QString& background, SkinLoad when) {
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Decided before the native window exists: it takes a visual with alpha only when created so.
    window->setAttribute(Qt::WA_TranslucentBackground, tembrik::platform::CompositorDrawsWindows());
    window->setFixedSize(clientSize);
    window->setWindowTitle(caption);
    // The application's icon is every window's that has none of its own: made once, not decoded again
    // for each of the five windows.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(ProgramIcon());
    window->setFont(ProgramFont(FontFace::Sans, 11));

    auto* image1 = new ImageControl(window);
    image1->setObjectName("Image1");
    image1->setGeometry(QRect(QPoint(0, 0), clientSize));
    image1->setAccessibleName(caption);
    if (when == SkinLoad::AtFirstShow)
        new BackgroundAtFirstShow(window, image1, background);
    if (QGuiApplication::platformName().startsWith("wayland"))
        new BesideMainWindow(window);
    return image1;
}

namespace {

// Moves a window with the pointer until the buttons are released, for window systems that offer
// no move of their own. A child of the window, so it goes with it.
class ManualMove : public QObject {
public:
    static constexpr const char* Name = "ManualMove";

    ManualMove(QWidget* window, QPoint pointer) : QObject(window), window_(window) {
        setObjectName(Name);
        offset_ = pointer - window->pos();
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseMove) {
            window_->move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - offset_);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton) {
                qApp->removeEventFilter(this);
                setObjectName(QString()); // a new press may start the next move before this one goes
                deleteLater();
            }
        }
        return false;
    }

private:
    QWidget* window_;
    QPoint offset_;
};

} // namespace

bool DragWindow(QWidget* window, QMouseEvent* event) {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (window->findChild<QObject*>(ManualMove::Name, Qt::FindDirectChildrenOnly))
        return false; // already following the pointer
    // On X11 Qt tells the window manager that button 1 drives its move, and a manager that waits for
    // that button's release would go on moving after another button is let go: the window follows
    // the pointer itself for the other buttons. A Wayland compositor moves the window while any
    // button of the press is held, and is the only one that can move it at all.
    const bool leftButton = !event || event->button() == Qt::LeftButton;
    const bool compositorMoves = leftButton || QGuiApplication::platformName().startsWith("wayland");
    if (QWindow* handle = window->windowHandle(); compositorMoves && handle && handle->startSystemMove())
        return true;
    const QPoint pointer = event ? event->globalPosition().toPoint() : QCursor::pos();
    new ManualMove(window, pointer);
    return false;
}

QFont ProgramFont(FontFace face, int pixelHeight, bool bold) {
    QFont f;
    switch (face) {
    case FontFace::Gothic:
        f.setFamilies({"Century Gothic", "TeX Gyre Adventor", "URW Gothic", "DejaVu Sans"});
        break;
    case FontFace::Narrow:
        f.setFamilies(
            {"Arial Narrow", "Liberation Sans Narrow", "Nimbus Sans Narrow", "DejaVu Sans Condensed"});
        break;
    case FontFace::Sans:
        f.setFamilies({"MS Sans Serif", "Liberation Sans", "DejaVu Sans"});
        break;
    }
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QPushButton* MakeWindowButton(QWidget* parent, const char* name, QRect place, const char* caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void RunModal(QWidget* window) {
    QEventLoop loop;
    // The loop ends when the window hides, whichever way it was closed.
    struct HideWatcher : QObject {
        QEventLoop* loop;
        explicit HideWatcher(QEventLoop* l) : loop(l) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide)
                loop->quit();
            return false;
        }
    } watcher(&loop);
    window->installEventFilter(&watcher);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    if (window->isVisible())
        loop.exec();
    window->removeEventFilter(&watcher);
}
