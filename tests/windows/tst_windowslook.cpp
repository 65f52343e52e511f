// The panel and the settings dialog as the Windows build draws them, on
// Windows' own platform and style: Tahoma found, the card opaque up to its
// outline, and, texts taken out, the same pixels as the Linux build draws.
// Run under Wine.

#include "../look/LookReference.h"
#include "config_dialog/TfrmConfig.h"
#include "panel/TFrmOrvanto.h"
#include "panel/TfrmPrints.h"
#include "platform/Platform.h"
#include "settings/Settings.h"
#include "ui/Application.h"
#include "ui/ImageBox.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QImage reference(const char* name) {
    return QImage(QStringLiteral(ORVANTO_LOOK_REFERENCE_DIR "/") + QLatin1String(name))
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestWindowsLook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(initOrvantoResources().isEmpty(), "no artwork");
        QDir(settingsFolder()).removeRecursively();
        frmPrints = &m_prints;
    }
    void init() {
        // The pointer away from the windows: nothing is hovered.
        QCursor::setPos(2, 2);
        m_values = Settings{};
    }
    void cleanupTestCase() { frmPrints = nullptr; }

    // The Tahoma Debian ships for Wine, found by Windows' own font list.
    void captionsUseTahoma() {
        QVERIFY2(QFontDatabase::families().contains(u"Tahoma"_s), "Wine finds no Tahoma");
        TFrmOrvanto panel(m_values);
        for (const char* name : {"lblTitulo", "lblTitulo2"}) {
            auto* label = panel.findChild<QLabel*>(QLatin1String(name));
            QVERIFY(label);
            QCOMPARE(QFontInfo(label->font()).family(), u"Tahoma"_s);
        }
    }

    // Every pixel the artwork draws opaque stays opaque: nothing beneath
    // the controls (the slim scroll bar's gap and corners) shows through.
    void cardIsOpaqueUpToItsOutline() {
        TFrmOrvanto panel(m_values);
        panel.move(60, 40);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        auto* artwork = panel.findChild<ImageBox*>(u"imgPainel"_s);
        QVERIFY(artwork);
        const QImage card = artwork->picture().toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!card.isNull());
        int seeThrough = 0;
        QString where;
        for (int y = 0; y < card.height(); ++y) {
            for (int x = 0; x < card.width(); ++x) {
                if (qAlpha(card.pixel(x, y)) == 255 && qAlpha(shot.pixel(x, y)) != 255 && ++seeThrough <= 8)
                    where += u" (%1,%2)"_s.arg(x).arg(y);
            }
        }
        QVERIFY2(seeThrough == 0,
                 qPrintable(u"%1 see-through pixels inside the card:%2"_s.arg(seeThrough).arg(where)));
    }

    // Texts taken out, the same pixels as the Linux build's (inside the card).
    void panelDrawsAsOnLinux() {
        TFrmOrvanto panel(m_values);
        panel.move(60, 40);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QImage expected = reference("panel.png");
        QVERIFY(!expected.isNull());
        const QString differ =
            lookreference::differences(lookreference::textlessShot(&panel), expected,
                                       lookreference::Tolerance, lookreference::insideCard(expected));
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }

    void dialogDrawsAsOnLinux() {
        TfrmConfig dialog(nullptr, m_values);
        dialog.move(30, 20);
        dialog.resize(dialog.width(), 390); // as the panel opens it
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage expected = reference("dialog.png");
        QVERIFY(!expected.isNull());
        const QString differ =
            lookreference::differences(lookreference::textlessShot(&dialog), expected,
                                       lookreference::Tolerance, lookreference::everywhere());
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }

private:
    TfrmPrints m_prints;
    Settings m_values;
};

// The program's own application object (its platform, error report and
// texts), at 96 dots per inch as the Linux build's reference is drawn.
int main(int argc, char** argv) {
    OrvantoApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWindowsLook test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windowslook.moc"
