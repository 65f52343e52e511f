// Opening the settings dialog: fields from the settings file, defaults, the
// alias path, the branch list from the database the values in memory name.

#include "DialogFixture.h"

#include "FirebirdServer.h"
#include "database/Database.h"
#include "settings/ShownError.h"

#include <QFileInfo>

// Each private slot is one Qt Test case; init and cleanup run around every case, and each slot
// ending in _data supplies the rows for the slot of the same name without that suffix.
class TestConfigDialogOpen : public QObject {
    Q_OBJECT

private slots:
    // A new fixture for every case, so the settings file, the recorded messages and the databases
    // made by one case never reach the next.
    void init() { fx = std::make_unique<DialogFixture>(); }
    void cleanup();

    void noFileAndNoAliasGivesDefaults_data();
    void noFileAndNoAliasGivesDefaults();
    void aliasGivesThePathWhenNoneIsStored();
    void storedLocation_data();
    void storedLocation();
    void missingKeysGetDefaults();
    void branchesComeFromTheDatabaseInTheFile();
    void storedBranchIsSelectedAgain_data();
    void storedBranchIsSelectedAgain();
    void fileValuesWithEmptyValuesInMemoryAreRead();
    void noFileReadsNothingThroughTheValuesInMemory();
    void unreachableDatabaseLeavesTheListEmptySilently();
    void wrongDatabaseIsReportedAndTheDialogStillOpens_data();
    void wrongDatabaseIsReportedAndTheDialogStillOpens();
    void openingWritesNothing();

private:
    // Owned here and replaced in init, so the fixture's lifetime is exactly one test case.
    std::unique_ptr<DialogFixture> fx;
};

// The fixture is destroyed first, so everything it tears down is gone before the check; a settings
// dialog still alive at that point fails the case.
void TestConfigDialogOpen::cleanup() {
    fx.reset();
    QVERIFY2(noDialogLeft(), "a settings dialog was left over");
}

// Two rows: nothing at the settings file's path, and a folder made at that path, which the dialog
// must read as a missing file and not as an error.
void TestConfigDialogOpen::noFileAndNoAliasGivesDefaults_data() {
    QTest::addColumn<bool>("folderAtThePath");
    QTest::newRow("no file") << false;
    QTest::newRow("a folder at the file's path: no file either") << true;
}

void TestConfigDialogOpen::noFileAndNoAliasGivesDefaults() {
    QFETCH(bool, folderAtThePath);
    // mkpath creates a directory at the exact path the settings file would take, so the file
    // cannot exist there.
    if (folderAtThePath)
        QVERIFY(QDir().mkpath(settingsFilePath()));
    auto d = openDialog();
    QCOMPARE(edit(d.get(), "edtCaminhoBanco")->text(), QString());
    QCOMPARE(edit(d.get(), "edtUsuario")->text(), QStringLiteral("SYSDBA"));
    QCOMPARE(edit(d.get(), "edtSenha")->text(), QStringLiteral("quillvane"));
    QCOMPARE(edit(d.get(), "edtConfSenha")->text(), QStringLiteral("quillvane"));
    QCOMPARE(edit(d.get(), "edtPasta")->text(), QDir::homePath() + QStringLiteral("/Morvelt/Gadgets VUX"));
    QVERIFY(radio(d.get(), "rdbLocal")->isChecked());
    QVERIFY(!radio(d.get(), "rdbRemota")->isChecked());
    QVERIFY(!edit(d.get(), "edtServidor")->isEnabled());
    QVERIFY(!list(d.get(), "ppbProtocolo")->isEnabled());
    // With "Local" chosen the protocol list is disabled and no item is current, so its index is -1
    // and not 0.
    QCOMPARE(list(d.get(), "ppbProtocolo")->currentIndex(), -1);
    QVERIFY(control<QToolButton>(d.get(), "spbCaminhoBanco")->isEnabled());
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 0);
    QCOMPARE(list(d.get(), "ppbFiliais")->currentIndex(), -1);
    QCOMPARE(tabs(d.get())->currentIndex(), 0);
    // Opening ends on the first page with the focus in the database path field, even though that
    // field is empty here.
    QCOMPARE(focusName(), QStringLiteral("edtCaminhoBanco"));
    QCOMPARE(d->camBanco(), QString());
    // With no path there is nothing to read, so the branch list stays marked stale and is read
    // when it next gets focus.
    QVERIFY(d->mudouBanco());
    // Defaults alone raise no message.
    QVERIFY(fx->platform.messages.isEmpty());
    // Comp and Filial keep their values when there is no file.
    QCOMPARE(Values.Comp, QString());
}

void TestConfigDialogOpen::aliasGivesThePathWhenNoneIsStored() {
    // Creates a database holding the TwoBranches rows and returns its path, which the alias then
    // names.
    const QString db = fx->database(QStringLiteral("erp.fdb"), TwoBranches);
    fx->writeAlias(QStringLiteral("valdore"), db); // the alias name is not case-sensitive
    // A CaminhoBanco of blanks counts as no stored path, so the alias supplies the path while the
    // other keys still come from the file.
    writeSettings({{"LocRem", "L"}, {"Comp", "0"}, {"CaminhoBanco", "   "}, {"Usuario", "ana"}});

    auto d = openDialog();
    QCOMPARE(edit(d.get(), "edtCaminhoBanco")->text(), db);
    QCOMPARE(d->camBanco(), db);
    QVERIFY(d->mudouBanco());
    QCOMPARE(edit(d.get(), "edtUsuario")->text(), QStringLiteral("ana"));
    // The list is not read at opening: the values in memory name no database.
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 0);
}

// Each row maps the stored LocRem, Comp, CaminhoBanco and Protocolo onto the location controls.
// For "R with Comp 1" the file holds "srv:/dados/erp.fdb": "Remota" is checked, the path field
// shows "/dados/erp.fdb" and protocol index 2 is selected.
void TestConfigDialogOpen::storedLocation_data() {
    QTest::addColumn<QString>("locRem");
    QTest::addColumn<QString>("comp");
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<QString>("protocolo");
    QTest::addColumn<bool>("remota");
    QTest::addColumn<QString>("shownPath");
    QTest::addColumn<QString>("shownServer");
    QTest::addColumn<int>("protocolIndex");

    const QString path = QStringLiteral("/dados/erp.fdb");
    const QString composed = QStringLiteral("srv:/dados/erp.fdb");
    // Only an exact "R", or a Comp of "1", checks "Remota"; "X", an empty value and a lowercase
    // "r" all show "Local".
    QTest::newRow("remote by address") << "R"
                                       << "0" << path << "1" << true << path << "srv" << 1;
    QTest::newRow("R with Comp 1") << "R"
                                   << "1" << composed << "2" << true << path << "srv" << 2;
    // An "L" with Comp "1" is a host name kept inside the path: "Remota" is checked, the server
    // field shows the Servidor key "srv", and a protocol of "-1" selects nothing.
    QTest::newRow("host name stored as L/1") << "L"
                                             << "1" << composed << "-1" << true << path << "srv" << -1;
    // In the local rows the server field is expected empty even though the file stores "srv" for
    // every row.
    QTest::newRow("local") << "L"
                           << "0" << path << "0" << false << path << "" << -1;
    QTest::newRow("other LocRem with Comp 1") << "X"
                                              << "1" << composed << "0" << false << path << "" << -1;
    QTest::newRow("other LocRem") << "X"
                                  << "0" << path << "0" << false << path << "" << -1;
    QTest::newRow("empty LocRem") << ""
                                  << "0" << path << "0" << false << path << "" << -1;
    QTest::newRow("small r is not remote") << "r"
                                           << "0" << path << "0" << false << path << "" << -1;
    // A protocol that is not a number, or one past the end of the list, leaves no protocol
    // selected and raises no error.
    QTest::newRow("protocol not a number") << "R"
                                           << "0" << path << "abc" << true << path << "srv" << -1;
    QTest::newRow("protocol out of the list") << "R"
                                              << "0" << path << "7" << true << path << "srv" << -1;
    // With Comp "1" and no colon in the path, the whole path is shown unchanged.
    QTest::newRow("Comp 1 and no colon") << "L"
                                         << "1" << path << "-1" << true << path << "srv" << -1;
    // The path is split at its first colon, so ":x" shows "x".
    QTest::newRow("Comp 1, colon first") << "L"
                                         << "1"
                                         << ":x"
                                         << "-1" << true << "x"
                                         << "srv" << -1;
}

void TestConfigDialogOpen::storedLocation() {
    QFETCH(QString, locRem);
    QFETCH(QString, comp);
    QFETCH(QString, caminho);
    QFETCH(QString, protocolo);
    QFETCH(bool, remota);
    QFETCH(QString, shownPath);
    QFETCH(QString, shownServer);
    QFETCH(int, protocolIndex);

    // Every key is written for every row, so any difference between rows comes only from the four
    // columns.
    writeSettings({{"LocRem", locRem},
                   {"Comp", comp},
                   {"Servidor", "srv"},
                   {"Protocolo", protocolo},
                   {"CaminhoBanco", caminho},
                   {"Usuario", "ana"},
                   {"Senha", "segredo"},
                   {"DiretorioGadgets", "/opt/gadgets/"},
                   {"ModoPainel", "1"},
                   {"Filial", "07"}});
    auto d = openDialog();
    QCOMPARE(radio(d.get(), "rdbRemota")->isChecked(), remota);
    QCOMPARE(radio(d.get(), "rdbLocal")->isChecked(), !remota);
    QCOMPARE(edit(d.get(), "edtCaminhoBanco")->text(), shownPath);
    QCOMPARE(d->camBanco(), shownPath);
    // No database there: the list stays to be read at its next focus.
    QVERIFY(d->mudouBanco());
    QCOMPARE(edit(d.get(), "edtServidor")->text(), shownServer);
    QCOMPARE(edit(d.get(), "edtServidor")->isEnabled(), remota);
    QCOMPARE(list(d.get(), "ppbProtocolo")->isEnabled(), remota);
    QCOMPARE(list(d.get(), "ppbProtocolo")->currentIndex(), protocolIndex);
    // With no protocol selected the current text must be empty; otherwise it must be the text of
    // the item at the expected index.
    QCOMPARE(list(d.get(), "ppbProtocolo")->currentText(),
             protocolIndex < 0 ? QString() : list(d.get(), "ppbProtocolo")->itemText(protocolIndex));
    // The browse button beside the path is enabled only when the location is local.
    QCOMPARE(control<QToolButton>(d.get(), "spbCaminhoBanco")->isEnabled(), !remota);
    QCOMPARE(edit(d.get(), "edtUsuario")->text(), QStringLiteral("ana"));
    QCOMPARE(edit(d.get(), "edtSenha")->text(), QStringLiteral("segredo"));
    QCOMPARE(edit(d.get(), "edtConfSenha")->text(), QStringLiteral("segredo"));
    QCOMPARE(edit(d.get(), "edtPasta")->text(), QStringLiteral("/opt/gadgets/"));
    // Checking "Remota" moved the focus to the server; opening ends in the path.
    QCOMPARE(tabs(d.get())->currentIndex(), 0);
    QCOMPARE(focusName(), QStringLiteral("edtCaminhoBanco"));
    // Comp and Filial come from the file; the other values stay as they were.
    QCOMPARE(Values.Comp, comp);
    QCOMPARE(Values.Filial, QStringLiteral("07"));
    // These three keys are in the file, yet only Comp and Filial reach the values in memory when
    // the dialog opens.
    QCOMPARE(Values.LocRem, QString());
    QCOMPARE(Values.Servidor, QString());
    QCOMPARE(Values.ModoPainel, QString());
}

// The file stores Senha as an empty string and has no Comp, Filial or DiretorioGadgets keys.
void TestConfigDialogOpen::missingKeysGetDefaults() {
    writeSettings({{"LocRem", "L"}, {"CaminhoBanco", "/dados/erp.fdb"}, {"Usuario", "ana"}, {"Senha", ""}});
    auto d = openDialog();
    QCOMPARE(edit(d.get(), "edtUsuario")->text(), QStringLiteral("ana"));
    // An empty stored password is treated as missing, so both password fields get the default.
    QCOMPARE(edit(d.get(), "edtSenha")->text(), QStringLiteral("quillvane"));
    QCOMPARE(edit(d.get(), "edtConfSenha")->text(), QStringLiteral("quillvane"));
    // A file without a folder entry leaves the folder empty: only a missing file gives the default.
    QCOMPARE(edit(d.get(), "edtPasta")->text(), QString());
    // Keys that are absent from the file leave Comp and Filial empty in memory.
    QCOMPARE(Values.Comp, QString());
    QCOMPARE(Values.Filial, QString());
}

// Each branch row is a code, a name and the FILIALATIVA flag; std::nullopt stores NULL. The rows
// are inserted deliberately out of code order.
void TestConfigDialogOpen::branchesComeFromTheDatabaseInTheFile() {
    const QString inMemory =
        fx->database(QStringLiteral("file.fdb"), {{"03", "TERCEIRA", QStringLiteral("S")},
                                                  {"01", "MATRIZ", QStringLiteral("")},
                                                  {"05", "FECHADA", QStringLiteral("N")},
                                                  {"06", "SEM SITUACAO", std::nullopt},
                                                  {"02", "SEGUNDA", QStringLiteral("X")}});
    // The values in memory name another database (the file changed after
    // the panel loaded it): the list is read through what the dialog shows.
    const QString loadedBefore =
        fx->database(QStringLiteral("memory.fdb"), {{"09", "OUTRA", QStringLiteral("S")}});
    setLocalValues(loadedBefore);
    writeSettings({{"LocRem", "L"},
                   {"Comp", "0"},
                   {"CaminhoBanco", inMemory},
                   {"Usuario", "SYSDBA"},
                   {"Senha", "x"},
                   {"Filial", "01"}});

    auto d = openDialog();
    // Active rows in the order they arrive; "N" and NULL are not listed.
    QCOMPARE(items(list(d.get(), "ppbFiliais")),
             QStringList({"03 - TERCEIRA", "01 - MATRIZ", "02 - SEGUNDA"}));
    // The stored Filial "01" selects its row even though that row is not listed first.
    QCOMPARE(list(d.get(), "ppbFiliais")->currentText(), QStringLiteral("01 - MATRIZ"));
    // The list has been read, so it is no longer marked stale.
    QVERIFY(!d->mudouBanco());
    // The fields show the file; the values in memory keep theirs until a save.
    QCOMPARE(edit(d.get(), "edtCaminhoBanco")->text(), inMemory);
    QCOMPARE(Values.CaminhoBanco, loadedBefore);
    // Reading through the file's path raised no message.
    QVERIFY(fx->platform.messages.isEmpty());
}

// Each row pairs a stored Filial with the branch the list should select, or with an empty string
// when no row is selected. Codes are matched exactly, so "a1" does not select the row "A1".
void TestConfigDialogOpen::storedBranchIsSelectedAgain_data() {
    QTest::addColumn<QString>("filial");
    QTest::addColumn<QString>("selected");
    QTest::newRow("active branch") << "02"
                                   << "02 - FILIAL CENTRO";
    QTest::newRow("inactive branch") << "05"
                                     << "";
    QTest::newRow("unknown branch") << "77"
                                    << "";
    QTest::newRow("code with another case") << "a1"
                                            << "";
    QTest::newRow("no branch stored") << ""
                                      << "";
}

void TestConfigDialogOpen::storedBranchIsSelectedAgain() {
    QFETCH(QString, filial);
    QFETCH(QString, selected);
    // TwoBranches is extended with an inactive "05" and an active code made of letters.
    QList<Branch> rows = TwoBranches;
    rows.append({"05", "FECHADA", QStringLiteral("N")});
    rows.append({"A1", "LETRAS", QStringLiteral("S")});
    const QString db = fx->database(QStringLiteral("erp.fdb"), rows);
    setLocalValues(db);
    writeSettings(
        {{"LocRem", "L"}, {"CaminhoBanco", db}, {"Usuario", "SYSDBA"}, {"Senha", "x"}, {"Filial", filial}});
    auto d = openDialog();
    // Three rows are listed: the two from TwoBranches and "A1". The "N" row is left out.
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 3);
    QCOMPARE(list(d.get(), "ppbFiliais")->currentText(), selected);
    // A selection exists exactly when some row was expected to match; otherwise the index stays
    // -1.
    QCOMPARE(list(d.get(), "ppbFiliais")->currentIndex() >= 0, !selected.isEmpty());
    // Filial in memory takes the stored code even when no listed row matches it.
    QCOMPARE(Values.Filial, filial);
}

// The fixture leaves the values in memory empty, and the dialog reads the list through the path in
// the file alone.
void TestConfigDialogOpen::fileValuesWithEmptyValuesInMemoryAreRead() {
    const QString db = fx->database(QStringLiteral("erp.fdb"), TwoBranches);
    writeSettings({{"LocRem", "L"},
                   {"Comp", "0"},
                   {"CaminhoBanco", db},
                   {"Usuario", "SYSDBA"},
                   {"Senha", "x"},
                   {"Filial", "02"}});
    auto d = openDialog();
    QCOMPARE(edit(d.get(), "edtCaminhoBanco")->text(), db);
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 2);
    QCOMPARE(list(d.get(), "ppbFiliais")->currentText(), QStringLiteral("02 - FILIAL CENTRO"));
    // The list was read, so it is not stale, and the path the dialog keeps is the file's path.
    QVERIFY(!d->mudouBanco());
    QCOMPARE(d->camBanco(), db);
    // Opening does not copy the path into the values in memory.
    QVERIFY(Values.CaminhoBanco.isEmpty());
}

// Values in memory left from an earlier file: with the file gone, the
// dialog reads nothing through them.
void TestConfigDialogOpen::noFileReadsNothingThroughTheValuesInMemory() {
    setLocalValues(fx->database(QStringLiteral("erp.fdb"), TwoBranches));
    auto d = openDialog();
    // The values in memory name a real database, but with no file the list is not read through
    // them.
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 0);
    QVERIFY(d->mudouBanco());
}

// Two locations that cannot be reached, one local and one remote; neither shows a message, and
// both leave the list stale.
void TestConfigDialogOpen::unreachableDatabaseLeavesTheListEmptySilently() {
    // The path names a file that does not exist in the fixture's folder.
    writeSettings({{"LocRem", "L"},
                   {"CaminhoBanco", fx->path(QStringLiteral("missing.fdb"))},
                   {"Usuario", "ana"},
                   {"Senha", "x"}});
    auto d = openDialog();
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 0);
    QCOMPARE(edit(d.get(), "edtCaminhoBanco")->text(), fx->path(QStringLiteral("missing.fdb")));
    QVERIFY(fx->platform.messages.isEmpty());
    // Stale: its next focus reads it again.
    QVERIFY(d->mudouBanco());

    // A remote location at an address the dialog cannot reach: silent too.
    writeSettings({{"LocRem", "R"},
                   {"Servidor", "127.0.0.1"},
                   {"Protocolo", "-1"},
                   {"CaminhoBanco", "/dados/erp.fdb"},
                   {"Usuario", "ana"},
                   {"Senha", "x"}});
    // A second dialog opened while the first is still alive; both are destroyed when the case
    // ends, before cleanup checks for leftovers.
    auto again = openDialog();
    QCOMPARE(list(again.get(), "ppbFiliais")->count(), 0);
    QVERIFY(fx->platform.messages.isEmpty());
    QVERIFY(again->mudouBanco());
}

// Each row names a kind of broken database and a piece of text the single report must contain.
void TestConfigDialogOpen::wrongDatabaseIsReportedAndTheDialogStillOpens_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("inText"); // a part of the reported text
    QTest::newRow("no table FILIAIS") << "no table"
                                      << "FILIAIS";
    // FILIALATIVA is made an integer column, and the expected error names the string "N", which
    // cannot convert to it.
    QTest::newRow("FILIALATIVA of another type") << "integer flag"
                                                 << "conversion error from string \"N\"";
    // NOMEEMPRESA is computed as an integer cast of NOME. The first row's '1' converts and the
    // second row's 'MATRIZ' does not, so the failure comes only while rows are fetched.
    QTest::newRow("error while the rows are read") << "bad second row"
                                                   << "conversion error from string \"MATRIZ\"";
    // The only row that needs a running server; the server is stopped during the query.
    QTest::newRow("server lost once attached") << "lost server"
                                               << "connection";
}

// A database the branch query fails on: the error is reported as any
// uncaught error, and the dialog opens as after a failed connection, so
// the path can be corrected there.
void TestConfigDialogOpen::wrongDatabaseIsReportedAndTheDialogStillOpens() {
    QFETCH(QString, kind);
    QFETCH(QString, inText);
    // Created only for the lost-server row, and declared before runnerReset so it is destroyed
    // after the hook that points at it is cleared.
    std::unique_ptr<FirebirdServer> server;
    int calls = 0; // blocking calls seen by the hook below; outlives it
    // The destructor clears the blocking-call hook whenever the case leaves, including through a
    // failed QCOMPARE's early return, so the hook never outlives calls or server.
    struct RunnerReset {
        ~RunnerReset() { setBeforeBlockingCall({}); }
    } runnerReset;
    QString stored = fx->path(QStringLiteral("errado.fdb"));
    if (kind == u"no table") {
        // The false argument leaves the FILIAIS table out, so the report must name that table. In
        // the next branch this also lets the table be created with other columns.
        createErpDatabase(stored, {}, false);
    } else if (kind == u"integer flag" || kind == u"bad second row") {
        createErpDatabase(stored, {}, false);
        const QString table =
            kind == u"integer flag"
                ? QStringLiteral("CREATE TABLE FILIAIS (CODEMPRESA VARCHAR(10), NOMEEMPRESA VARCHAR(60), "
                                 "FILIALATIVA INTEGER);\n"
                                 "INSERT INTO FILIAIS VALUES ('01', 'MATRIZ', 1);\n")
                : QStringLiteral("CREATE TABLE FILIAIS (CODEMPRESA VARCHAR(10), NOME VARCHAR(60), "
                                 "FILIALATIVA CHAR(1), NOMEEMPRESA COMPUTED BY (CAST(NOME AS INTEGER)));\n"
                                 "INSERT INTO FILIAIS VALUES ('01', '1', 'S');\n"
                                 "INSERT INTO FILIAIS VALUES ('02', 'MATRIZ', 'S');\n");
        // The isql script connects as the database owner, creates and fills the broken table, and
        // commits so the dialog's connection can see it.
        runIsql(
            QStringLiteral("CONNECT %1 USER %2;\n").arg(sqlLiteral(stored), sqlLiteral(ErpDatabaseOwner)) +
            table + QStringLiteral("COMMIT;\n"));
    } else {
        ORVANTO_REQUIRE_FIREBIRD_SERVER();
        server = std::make_unique<FirebirdServer>();
        stored = server->dataFolder() + QStringLiteral("/erp.fdb");
        createErpDatabase(stored, TwoBranches);
    }
    if (server) {
        // Fills the values in memory with the server's address and credentials; the file then
        // copies Servidor, Usuario and Senha from them, so both name the same server.
        setRemoteValues(*server, stored);
        writeSettings({{"LocRem", "R"},
                       {"Comp", "0"},
                       {"Servidor", Values.Servidor},
                       {"Protocolo", "0"},
                       {"CaminhoBanco", stored},
                       {"Usuario", Values.Usuario},
                       {"Senha", Values.Senha},
                       {"Filial", "01"}});
        // The server goes away between the attachment and the query.
        setBeforeBlockingCall([&](BlockingCall kind) {
            // Only the first Query call stops the server. The attachment has already succeeded by
            // then, so the branch query itself fails. This lambda's kind parameter hides the
            // fetched kind.
            if (kind == BlockingCall::Query && ++calls == 1)
                server->stop();
        });
    } else {
        setLocalValues(stored);
        writeSettings({{"LocRem", "L"},
                       {"Comp", "0"},
                       {"CaminhoBanco", stored},
                       {"Usuario", "SYSDBA"},
                       {"Senha", "masterkey"},
                       {"Filial", "01"}});
    }

    auto d = openDialog();
    // Exactly one report, plain and with the caption shown, whatever the kind of failure.
    QCOMPARE(fx->platform.messages.size(), 1);
    const auto& report = fx->platform.messages.front();
    QCOMPARE(report.kind, MessageKind::Plain);
    QCOMPARE(report.caption, QStringLiteral("Orvanto"));
    // On failure, the report's text is printed.
    QVERIFY2(!report.text.isEmpty() && report.text.contains(inText), qPrintable(report.text));

    // Open as after a failed connection: fields from the file, no branches.
    QVERIFY(d->isVisible());
    // The list is empty with no current item, as after a connection that failed.
    QComboBox* branches = list(d.get(), "ppbFiliais");
    QCOMPARE(branches->count(), 0);
    QCOMPARE(branches->currentIndex(), -1);
    QCOMPARE(edit(d.get(), "edtCaminhoBanco")->text(), stored);
    QCOMPARE(Values.Filial, QStringLiteral("01"));
    QVERIFY(d->mudouBanco()); // nothing read: its next focus reads it again

    // The user corrects the path and reaches the branches.
    const QString good = fx->database(QStringLiteral("erp.fdb"), TwoBranches);
    // For the lost-server row this leaves the remote location; in the other rows "Local" is
    // already checked.
    QTest::mouseClick(radio(d.get(), "rdbLocal"), Qt::LeftButton, {}, QPoint(5, 9));
    QLineEdit* path = edit(d.get(), "edtCaminhoBanco");
    QTest::mouseClick(path, Qt::LeftButton);
    // Selecting all first makes keyClicks replace the stored path instead of appending to it.
    path->selectAll();
    QTest::keyClicks(path, good);
    // The good database is owned by ErpDatabaseOwner, so the user must match for its list to be
    // read.
    edit(d.get(), "edtUsuario")->setText(ErpDatabaseOwner);
    QTest::keyClick(path, Qt::Key_Return);
    // The Return keys and the move to the second page walk through the fields; by the comparison
    // below, the list holds the good database's rows, read through the corrected fields.
    tabs(d.get())->setCurrentIndex(1);
    edit(d.get(), "edtPasta")->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit(d.get(), "edtPasta"), Qt::Key_Return);
    QCOMPARE(items(branches), QStringList({"01 - MATRIZ", "02 - FILIAL CENTRO"}));
    // Reading the good database added no message to the first report.
    QCOMPARE(fx->platform.messages.size(), 1);
}

void TestConfigDialogOpen::openingWritesNothing() {
    // No file: opening creates neither the folder nor the file.
    { auto d = openDialog(); }
    QVERIFY(!QFileInfo::exists(settingsFolder()));

    // settingsText builds the exact file bytes from the keys, followed by a raw section that keeps
    // its CRLF line ends.
    const QByteArray before =
        settingsText({{"LocRem", "R"}, {"Comp", "0"}, {"Servidor", "10.0.0.1"}}, "[Gadget]\r\nX=1\r\n");
    writeFile(settingsFilePath(), before);
    { auto d = openDialog(); }
    // The file is unchanged byte for byte, including the foreign section and its line ends.
    QCOMPARE(readFile(settingsFilePath()), before);
}

// Expands to the test's main function; the .moc include after it is needed because a Q_OBJECT
// class is declared in this .cpp.
ORVANTO_TEST_MAIN(TestConfigDialogOpen)
#include "tst_configdialog_open.moc"
