#pragma once

// The windows' pixels without their texts, compared across platforms: the
// Linux build keeps its own drawing as a reference picture
// (tests/look/reference/), and the Windows build, run under Wine, must draw
// the same pixels. Only text rendering (the platforms' font rasterisers)
// may differ, so every text is taken out before the windows are grabbed.
// Both builds include this header.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace lookreference {

// Takes every text out of the window and the focus off its controls (a
// caret blinks), then grabs it.
inline QImage textlessShot(QWidget* window) {
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        edit->clear();
        edit->setPlaceholderText({});
    }
    if (QWidget* focused = window->focusWidget())
        focused->clearFocus();
    for (QLabel* label : window->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            label->setText({});
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        button->setText({});
    for (QComboBox* list : window->findChildren<QComboBox*>())
        list->setCurrentIndex(-1);
    for (QTabBar* tabs : window->findChildren<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, {});
    for (QGroupBox* group : window->findChildren<QGroupBox*>())
        group->setTitle({});
    QTest::qWait(50); // whatever the changes scheduled
    return window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Where two pictures differ by more than tolerance in a channel, among the
// pixels that `compared` accepts: a count and the first few, or empty.
template <typename Compared>
QString differences(const QImage& actual, const QImage& expected, int tolerance, Compared compared) {
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    int count = 0;
    QString first;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (!compared(x, y))
                continue;
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                    std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
            if (d <= tolerance)
                continue;
            if (++count <= 8)
                first += QStringLiteral(" (%1,%2) %3 not %4")
                             .arg(x)
                             .arg(y)
                             .arg(QColor::fromRgba(a).name(QColor::HexArgb),
                                  QColor::fromRgba(e).name(QColor::HexArgb));
        }
    }
    return count == 0 ? QString() : QStringLiteral("%1 pixels differ:%2").arg(count).arg(first);
}

// The panel is compared inside its card: the pixels the artwork draws opaque.
inline auto insideCard(const QImage& reference) {
    return [reference](int x, int y) { return qAlpha(reference.pixel(x, y)) == 255; };
}

inline auto everywhere() {
    return [](int, int) { return true; };
}

// Two pixels may differ by this much in a channel: the same drawing code
// may round a gradient's step differently on another processor.
inline constexpr int Tolerance = 2;

} // namespace lookreference
