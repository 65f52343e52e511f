// The dialog as the panel opens it: a query error at creation is reported
// and the dialog still opens, with an empty branch list.

#include "DialogFixture.h"

#include "panel/TFrmOrvanto.h"
#include "panel/TfrmPrints.h"

#include <QTimer>

// One case: the settings dialog opened through the panel's button, first on a database without the
// branch table, then on a good one.
class TestConfigDialogFromPanel : public QObject {
    Q_OBJECT

private slots:
    void queryErrorAtOpeningIsReportedAndThePanelGoesOn();
};

void TestConfigDialogFromPanel::queryErrorAtOpeningIsReportedAndThePanelGoesOn() {
    DialogFixture fx;
    TfrmPrints prints;
    // The panel reads the prints form through this global, which is set to nullptr at the end so
    // it never points at the destroyed local.
    frmPrints = &prints;
    TFrmOrvanto panel(Values);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The settings tool button, found by its object name.
    auto* configuracoes = child<QToolButton>(&panel, "spbConfigurações");

    // The error is reported, then the dialog opens with no branches, placed as usual.
    const QString wrong = fx.database(QStringLiteral("semtabela.fdb"), {}, false);
    setLocalValues(wrong);
    writeSettings(
        {{"LocRem", "L"}, {"Comp", "0"}, {"CaminhoBanco", wrong}, {"Usuario", "SYSDBA"}, {"Senha", "x"}});
    bool opened = false;
    // A zero-time single shot runs once the event loop turns, which happens inside the modal
    // dialog started by the click below. It inspects the open dialog, then cancels it so the click
    // can return. If no dialog exists yet, opened stays false.
    QTimer::singleShot(0, &panel, [&] {
        if (!frmConfig)
            return;
        opened = fx.platform.messages.size() == 1 && list(frmConfig, "ppbFiliais")->count() == 0 &&
                 edit(frmConfig, "edtCaminhoBanco")->text() == wrong && frmConfig->height() == 390;
        frmConfig->btnCancelarClick();
    });
    QTest::mouseClick(configuracoes, Qt::LeftButton, {}, QPoint(40, 10));
    QVERIFY(opened);
    QCOMPARE(fx.platform.messages.size(), 1);
    QCOMPARE(fx.platform.messages.front().kind, MessageKind::Plain);
    QVERIFY2(fx.platform.messages.front().text.contains(QStringLiteral("FILIAIS")),
             qPrintable(fx.platform.messages.front().text));
    // After the cancel, the global is null again and no dialog remains under the panel or anywhere
    // else.
    QVERIFY(!frmConfig);
    QVERIFY(panel.findChildren<QDialog*>().isEmpty());
    QVERIFY(noDialogLeft());

    // The next click opens the dialog as usual.
    const QString good = fx.database(QStringLiteral("erp.fdb"), TwoBranches);
    writeSettings(
        {{"LocRem", "L"}, {"Comp", "0"}, {"CaminhoBanco", good}, {"Usuario", "SYSDBA"}, {"Senha", "x"}});
    opened = false;
    QTimer::singleShot(0, &panel, [&] {
        if (!frmConfig)
            return;
        // The good database lists its two branches at opening.
        opened = list(frmConfig, "ppbFiliais")->count() == 2 && frmConfig->height() == 390;
        frmConfig->btnCancelarClick();
    });
    QTest::mouseClick(configuracoes, Qt::LeftButton, {}, QPoint(40, 10));
    QVERIFY(opened);
    QVERIFY(!frmConfig);
    // The second opening added no message to the first report.
    QCOMPARE(fx.platform.messages.size(), 1);
    frmPrints = nullptr;
}

ORVANTO_TEST_MAIN(TestConfigDialogFromPanel)
#include "tst_configdialog_panel.moc"
