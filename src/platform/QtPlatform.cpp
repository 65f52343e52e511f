#include "platform/QtPlatform.h"

#include "platform/EndSignals.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <cmath>

namespace {
// Centred on the primary screen, frame included, once the box has taken its
// final size, which it only does while it is being shown. An X window
// manager adds its frame only after the window is mapped, and may place a
// new window by its own rule meanwhile: the box is centred again each time
// its frame's margins change, and when it has been moved elsewhere within
// its first moments on the screen (no user drags a box that fast); later
// moves are the user's, and the box stays where it was put.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (QWindow* window = windowHandle()) {
            // The frame shows first to the window: when it is exposed,
            // moved or resized (the frame's arrival need not move the box).
            window->removeEventFilter(this);
            window->installEventFilter(this);
            m_shown.start();
            centre(window);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        QWindow* window = windowHandle();
        if (watched == window && (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) &&
            isVisible() &&
            (window->frameMargins() != m_centredWith ||
             (m_shown.isValid() && m_shown.elapsed() < PlacingTime && window->framePosition() != m_placedAt)))
            centre(window);
        return QMessageBox::eventFilter(watched, event);
    }

private:
    void centre(QWindow* window) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        m_centredWith = window->frameMargins();
        // The widget's size: its window takes it only later.
        const QSize frame = size().grownBy(m_centredWith);
        const QRect room = screen->geometry();
        // Halves to the even neighbour (the default rounding), as every
        // position the program computes.
        const auto middle = [](int start, int length, int size) {
            return start + int(std::lrint((length - size) / 2.0));
        };
        // Placed by its frame: the window manager puts the frame there,
        // whatever it knows of the frame's size by then.
        m_placedAt = {middle(room.x(), room.width(), frame.width()),
                      middle(room.y(), room.height(), frame.height())};
        window->setFramePosition(m_placedAt);
    }

    // How long after the show a move is the window manager's placing.
    static constexpr qint64 PlacingTime = 1000;
    QMargins m_centredWith{-1, -1, -1, -1};
    QPoint m_placedAt;
    QElapsedTimer m_shown;
};
} // namespace

void QtPlatform::messageBox(MessageKind kind, const QString& caption, const QString& text) {
    if (endRequested())
        return; // the program is ending: nobody is left to answer a box
    // Texts carry Windows line breaks; a lone "\n" is what Qt draws as one.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QMessageBox::Icon icon = kind == MessageKind::Warning ? QMessageBox::Warning
                                   : kind == MessageKind::Error ? QMessageBox::Critical
                                                                : QMessageBox::NoIcon;
    CentredMessageBox box(icon, caption, shown, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

QString QtPlatform::desktopFolder() {
    // The user's desktop folder as the desktop names it (Qt reads the XDG
    // user folders), the home folder when there is none.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

// Qt's chooser answers with "/" on every platform: the path is stored and
// shown in the platform's own form ("C:\Dados\base.fdb" on Windows), as the
// gadgets read it.
std::optional<QString> QtPlatform::openFile(QWidget* owner) {
    const QString file = QDir::toNativeSeparators(QFileDialog::getOpenFileName(owner));
    return file.isEmpty() ? std::nullopt : std::optional(file);
}

QPoint QtPlatform::cursorPos() {
    return QCursor::pos();
}

QSize QtPlatform::screenSize() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry().size();
    return {};
}
