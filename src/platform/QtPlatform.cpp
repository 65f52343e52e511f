#include "platform/QtPlatform.h"

#include "platform/EndSignals.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

namespace {
// Centred on the primary screen once the box has taken its final size,
// which it only does while it is being shown.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->geometry().center());
            move(frame.topLeft());
        }
    }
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
