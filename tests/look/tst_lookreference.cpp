// The panel's and the dialog's pixels, texts taken out, are the reference
// pictures in tests/look/reference/ that the Windows build is compared
// with under Wine. A change of the look changes them: run this test with
// ORVANTO_WRITE_LOOK_REFERENCE=1 to write them anew, and look at them.

#include "DialogFixture.h"
#include "LookReference.h"
#include "PanelFixture.h"
#include "TestSupport.h"
#include "config_dialog/TfrmConfig.h"

#include <QDir>

#include <memory>

namespace {

QString referencePath(const char* name) {
    return QStringLiteral(ORVANTO_LOOK_REFERENCE_DIR "/") + QLatin1String(name);
}

// Compares with the stored picture, or stores it when asked to.
QString checkReference(const QImage& shot, const char* name, bool card) {
    const QString path = referencePath(name);
    if (qEnvironmentVariableIntValue("ORVANTO_WRITE_LOOK_REFERENCE") == 1) {
        QDir().mkpath(QStringLiteral(ORVANTO_LOOK_REFERENCE_DIR));
        return shot.save(path) ? QString() : QStringLiteral("cannot write ") + path;
    }
    const QImage reference = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (reference.isNull())
        return QStringLiteral("no reference picture ") + path;
    return card ? lookreference::differences(shot, reference, 0, lookreference::insideCard(reference))
                : lookreference::differences(shot, reference, 0, lookreference::everywhere());
}

} // namespace

class LookReferenceTest : public QObject {
    Q_OBJECT

private slots:
    void panelIsItsReference() {
        PanelFixture fx(QPoint(40, 30));
        QVERIFY(fx.exposed());
        const QString differ = checkReference(lookreference::textlessShot(fx.panel.get()), "panel.png", true);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }

    void dialogIsItsReference() {
        // Empty settings values and no alias: the dialog opens no database.
        DialogFixture fx;
        auto dialog = std::make_unique<TfrmConfig>(nullptr, Values);
        dialog->move(30, 20);
        dialog->resize(dialog->width(), 390); // as the panel opens it
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QString differ = checkReference(lookreference::textlessShot(dialog.get()), "dialog.png", false);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }
};

ORVANTO_TEST_MAIN(LookReferenceTest)
#include "tst_lookreference.moc"
