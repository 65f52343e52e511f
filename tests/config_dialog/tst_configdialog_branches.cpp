// The branch list after opening: stale when the path changes, read again
// through the fields' database when entered; the server:path split; the
// local/remote switch.

#include "DialogFixture.h"

#include "FirebirdServer.h"

#include <QFile>
#include <QTabBar>

#include "database/Database.h"
#include "database/FbClient.h"

#include <QScopeGuard>

// Drives the settings dialog through real clicks and keys where focus matters and checks
// mudouBanco, the branch list and the messages. init gives every test function and every data row
// a fresh fixture, and cleanup checks that no dialog outlives it. The tests that start with
// ORVANTO_REQUIRE_FIREBIRD_SERVER depend on the server that initTestCase creates only when one is
// installed.
class TestConfigDialogBranches : public QObject {
    Q_OBJECT

private slots:
    // With no server installed, server stays null and remoteDb empty.
    void initTestCase();
    void cleanupTestCase() { server.reset(); }
    void init() { fx = std::make_unique<DialogFixture>(); }
    // The fixture goes first and the leftover check runs after it.
    void cleanup() {
        fx.reset();
        QVERIFY2(noDialogLeft(), "a settings dialog was left over");
    }

    void enteringACurrentListReadsNothing();
    void changedPathRefillsWithNothingSelected();
    void samePathTypedAgainKeepsTheListCurrent();
    void listLeftEmptyByOpeningIsReadAtItsNextFocus();
    void locationChangeMakesTheListStale_data();
    void locationChangeMakesTheListStale();
    void failedRefillKeepsTheListStale();
    void missingClientIsToldOnce();
    void queryErrorOnRefillIsReported();
    void pageSwitchAndStaleList_data();
    void pageSwitchAndStaleList();
    void saveReadsAStaleListFirst_data();
    void saveReadsAStaleListFirst();
    void pathSplitsIntoServerAndPath_data();
    void pathSplitsIntoServerAndPath();
    void probeFromTheFields_data();
    void probeFromTheFields();
    void wrongPasswordThenCorrected();
    void switchingLocalAndRemote();
    void branchConnectionEndsAfterTheFirstFrame_data();
    void branchConnectionEndsAfterTheFirstFrame();
    void branchConnectionIsGoneBeforeTheNextDatabaseUse_data();
    void branchConnectionIsGoneBeforeTheNextDatabaseUse();

private:
    // The server's user attachments other than the asking one.
    int otherAttachments();
    // Opened over a stored local database with two branches and "01" stored.
    std::unique_ptr<TfrmConfig> storedDatabaseDialog();
    // The same, with the list read at opening and "01" selected.
    std::unique_ptr<TfrmConfig> currentDialog();
    void enterList(TfrmConfig* d);
    void leaveList(TfrmConfig* d);
    void typePath(TfrmConfig* d, const QString& text, const char* leaveTo = "edtConfSenha");
    void clickTab(TfrmConfig* d, int index);

    // Recreated by init and dropped by cleanup for each test and each data row.
    std::unique_ptr<DialogFixture> fx;
    // Null when no Firebird server is installed; created once and dropped in cleanupTestCase.
    std::unique_ptr<FirebirdServer> server;
    // The server-side database with branches 07 and 08, inside the server's data folder.
    QString remoteDb;
    // Set by storedDatabaseDialog and by listLeftEmptyByOpeningIsReadAtItsNextFocus; tests compare
    // the path field with it or remove the file.
    QString db;
};

void TestConfigDialogBranches::initTestCase() {
    if (!FirebirdServer::installed())
        return;
    server = std::make_unique<FirebirdServer>();
    remoteDb = server->dataFolder() + QStringLiteral("/erp.fdb");
    createErpDatabase(remoteDb,
                      {{"07", "REMOTA", QStringLiteral("S")}, {"08", "OUTRA", QStringLiteral("S")}});
}

std::unique_ptr<TfrmConfig> TestConfigDialogBranches::storedDatabaseDialog() {
    db = fx->database(QStringLiteral("erp.fdb"), TwoBranches);
    setLocalValues(db);
    // Written before the dialog opens, so the opening reads this local database with branch 01
    // stored.
    writeSettings({{"LocRem", "L"},
                   {"Comp", "0"},
                   {"CaminhoBanco", db},
                   {"Usuario", "SYSDBA"},
                   {"Senha", "masterkey"},
                   {"Filial", "01"}});
    return openDialog();
}

// A list not read at opening only warns here; the calling test then fails on its own checks.
std::unique_ptr<TfrmConfig> TestConfigDialogBranches::currentDialog() {
    auto d = storedDatabaseDialog();
    if (list(d.get(), "ppbFiliais")->currentText() != u"01 - MATRIZ" || d->mudouBanco())
        qWarning("the list was not read at opening");
    return d;
}

// Uses setCurrentIndex, not a tab click, to show page 1, then presses Return in the folder field.
// A failing QCOMPARE returns from this helper only: the calling test goes on, already marked
// failed.
void TestConfigDialogBranches::enterList(TfrmConfig* d) {
    tabs(d)->setCurrentIndex(1);
    QLineEdit* folder = edit(d, "edtPasta");
    folder->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(folder, Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("ppbFiliais"));
}

void TestConfigDialogBranches::leaveList(TfrmConfig* d) {
    QTest::mouseClick(edit(d, "edtPasta"), Qt::LeftButton);
    QCOMPARE(focusName(), QStringLiteral("edtPasta"));
}

// Types into the path field as a user would, then clicks another field.
void TestConfigDialogBranches::typePath(TfrmConfig* d, const QString& text, const char* leaveTo) {
    // The path field is on page 0, which must be shown for the click to reach it.
    tabs(d)->setCurrentIndex(0);
    QLineEdit* path = edit(d, "edtCaminhoBanco");
    QTest::mouseClick(path, Qt::LeftButton);
    // Selecting all and deleting makes the typed text replace the old path instead of being added
    // to it.
    path->selectAll();
    QTest::keyClick(path, Qt::Key_Delete);
    QTest::keyClicks(path, text);
    // Clicking another field is what ends the edit; by default the confirmation field, which is
    // where the focus stays unless the dialog moves it.
    QTest::mouseClick(edit(d, leaveTo), Qt::LeftButton);
}

void TestConfigDialogBranches::clickTab(TfrmConfig* d, int index) {
    QTabBar* bar = tabs(d)->tabBar();
    // A real click on the tab, unlike the setCurrentIndex in enterList; pageSwitchAndStaleList
    // relies on the difference.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs(d)->currentIndex(), index);
}

void TestConfigDialogBranches::enteringACurrentListReadsNothing() {
    auto d = currentDialog();
    // The file is gone, so a read now would find nothing.
    QVERIFY(QFile::remove(db)); // any read now would empty the list
    enterList(d.get());
    leaveList(d.get());
    // A second entry after leaving must still read nothing.
    enterList(d.get());
    QCOMPARE(items(list(d.get(), "ppbFiliais")), QStringList({"01 - MATRIZ", "02 - FILIAL CENTRO"}));
    QCOMPARE(list(d.get(), "ppbFiliais")->currentText(), QStringLiteral("01 - MATRIZ"));
    QVERIFY(!d->mudouBanco());
}

void TestConfigDialogBranches::changedPathRefillsWithNothingSelected() {
    auto d = currentDialog();
    // Shares code 01 with the stored database but has 03 in place of 02.
    const QString other = fx->database(QStringLiteral("outro.fdb"), {{"01", "MATRIZ", QStringLiteral("S")},
                                                                     {"03", "NOVA", QStringLiteral("S")}});
    typePath(d.get(), other);
    QVERIFY(d->mudouBanco());
    // Leaving the path changes nothing in the list yet.
    QCOMPARE(list(d.get(), "ppbFiliais")->currentText(), QStringLiteral("01 - MATRIZ"));

    enterList(d.get());
    QCOMPARE(items(list(d.get(), "ppbFiliais")), QStringList({"01 - MATRIZ", "03 - NOVA"}));
    // Nothing is selected after the refill, though the new list also has code 01.
    QCOMPARE(list(d.get(), "ppbFiliais")->currentIndex(), -1);
    QCOMPARE(d->camBanco(), other);
    QVERIFY(!d->mudouBanco());
    QVERIFY(fx->platform.messages.isEmpty());
}

void TestConfigDialogBranches::samePathTypedAgainKeepsTheListCurrent() {
    auto d = currentDialog();
    // Blanks around the same path do not count as a change.
    typePath(d.get(), QStringLiteral("  ") + db + QStringLiteral("  "));
    QVERIFY(!d->mudouBanco());

    // Once stale, typing the old path back does not make it current again.
    typePath(d.get(), db + QStringLiteral("x"));
    QVERIFY(d->mudouBanco());
    typePath(d.get(), db);
    QVERIFY(d->mudouBanco());
}

// A list the opening could not read is stale: its next focus reads it
// again, with nothing changed in the fields and nothing said.
void TestConfigDialogBranches::listLeftEmptyByOpeningIsReadAtItsNextFocus() {
    // No database exists at this path yet, so the opening reads nothing.
    db = fx->path(QStringLiteral("erp.fdb"));
    writeSettings({{"LocRem", "L"},
                   {"Comp", "0"},
                   {"CaminhoBanco", db},
                   {"Usuario", "SYSDBA"},
                   {"Senha", "masterkey"},
                   {"Filial", "01"}});
    auto d = openDialog();
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 0);
    QVERIFY(d->mudouBanco());
    // No source is recorded for a list that was never read.
    QVERIFY(!d->listFrom());

    fx->database(QStringLiteral("erp.fdb"), TwoBranches); // the database is there now
    enterList(d.get());
    QCOMPARE(items(list(d.get(), "ppbFiliais")), QStringList({"01 - MATRIZ", "02 - FILIAL CENTRO"}));
    // Nothing is selected, though "01" is stored in the settings.
    QCOMPARE(list(d.get(), "ppbFiliais")->currentIndex(), -1);
    QVERIFY(!d->mudouBanco());
    QVERIFY(fx->platform.messages.isEmpty());
}

// Each row is a verb and a value after its first space. "<server>" becomes the test server's host
// and port.
void TestConfigDialogBranches::locationChangeMakesTheListStale_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("stale");
    QTest::newRow("another server") << "server 127.0.0.1/1" << true;
    // section(' ', 1) of "server  <server> " keeps " <server> ", with a blank on each side; the
    // same server with blanks must not make the list stale.
    QTest::newRow("the same server typed again, with blanks") << "server  <server> " << false;
    QTest::newRow("a protocol picked") << "protocol 0" << true;
    QTest::newRow("Local") << "local" << true;
    QTest::newRow("another path") << "path /outro.fdb" << true;
    QTest::newRow("another user") << "user OUTRO" << false;
    QTest::newRow("another password") << "password outra" << false;
}

// The list belongs to the database it was read from: the connection kind,
// the server, the protocol and the path as the save stores them. A change
// of any of them makes it stale; of the user or the password, not.
void TestConfigDialogBranches::locationChangeMakesTheListStale() {
    ORVANTO_REQUIRE_FIREBIRD_SERVER();
    QFETCH(QString, change);
    QFETCH(bool, stale);
    // Stores the remote location with branch 08 chosen, so the opening selects "08 - OUTRA".
    writeRemoteSettings(*server, remoteDb, QStringLiteral("08"));
    auto d = openDialog();
    QComboBox* branches = list(d.get(), "ppbFiliais");
    QCOMPARE(branches->currentText(), QStringLiteral("08 - OUTRA"));
    QVERIFY(!d->mudouBanco());
    QVERIFY(d->listFrom());
    // The recorded source path is the server's name for the database, as the save stores it.
    QCOMPARE(d->listFrom()->caminhoBanco, server->databaseName(remoteDb));

    const QString verb = change.section(u' ', 0, 0);
    const QString value = change.section(u' ', 1).replace(QStringLiteral("<server>"), server->hostPort());
    // Typing over the selection replaces the field's text; the click on edtUsuario ends the edit.
    const auto retype = [&](const char* name) {
        QLineEdit* field = edit(d.get(), name);
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, value);
        QTest::mouseClick(edit(d.get(), "edtUsuario"), Qt::LeftButton); // leaves the field
    };
    if (verb == u"server")
        retype("edtServidor");
    else if (verb == u"protocol")
        list(d.get(), "ppbProtocolo")->setCurrentIndex(value.toInt());
    else if (verb == u"local")
        QTest::mouseClick(radio(d.get(), "rdbLocal"), Qt::LeftButton);
    else if (verb == u"path")
        typePath(d.get(), value);
    else if (verb == u"user")
        retype("edtUsuario");
    else
        edit(d.get(), "edtSenha")->setText(value);
    QCOMPARE(d->mudouBanco(), stale);
    // The list itself is read again only when it takes the focus.
    QCOMPARE(branches->currentText(), QStringLiteral("08 - OUTRA"));
}

void TestConfigDialogBranches::failedRefillKeepsTheListStale() {
    auto d = currentDialog();
    // No database at this path: entering the list reads nothing.
    typePath(d.get(), fx->path(QStringLiteral("ainda-nao.fdb")));
    enterList(d.get());
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 0);
    QCOMPARE(list(d.get(), "ppbFiliais")->currentIndex(), -1);
    QVERIFY(d->mudouBanco());
    // A missing file gives no message.
    QVERIFY(fx->platform.messages.isEmpty());

    // The database appears; entering again reads it, though the path did not change.
    leaveList(d.get());
    fx->database(QStringLiteral("ainda-nao.fdb"), {{"09", "AGORA", QStringLiteral("S")}});
    enterList(d.get());
    QCOMPARE(items(list(d.get(), "ppbFiliais")), QStringList{QStringLiteral("09 - AGORA")});
    QVERIFY(!d->mudouBanco());

    // An empty table leaves the list stale as well.
    const QString empty = fx->database(QStringLiteral("vazio.fdb"), {{"05", "FECHADA", QStringLiteral("N")}});
    typePath(d.get(), empty);
    enterList(d.get());
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 0);
    QVERIFY(d->mudouBanco());
}

// No client library under any of its names: nothing can be listed, and the
// user is told why (the libraries tried) once, when the list is used; a save
// then stops at the branch check with that reason under its warning.
void TestConfigDialogBranches::missingClientIsToldOnce() {
    // The scope guard puts the library name back even if a check returns early, so later tests
    // load the real library.
    const QString library = fb::LibraryName;
    auto restore = qScopeGuard([&] { fb::LibraryName = library; });
    fb::LibraryName = QStringLiteral("libnothere.so.9");
    const QString notFound = QStringLiteral("InterBase library libnothere.so.9 not found in the path. Please "
                                            "install InterBase to use this functionality");
    auto d = storedDatabaseDialog();
    // The opening's failed read shows nothing.
    QVERIFY(fx->platform.messages.isEmpty()); // the opening's read stays silent

    // A new path makes the list stale, so entering it tries to read and fails.
    typePath(d.get(), fx->database(QStringLiteral("outro.fdb"), TwoBranches));
    enterList(d.get());
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 0);
    QCOMPARE(fx->platform.texts(), QStringList{notFound});
    // Reported as a plain message, not as a warning.
    QCOMPARE(fx->platform.messages.first().kind, MessageKind::Plain);
    leaveList(d.get());
    enterList(d.get()); // read again, not told again
    // Still one message after the second read.
    QCOMPARE(fx->platform.messages.size(), 1);

    // Snapshot of the settings file, compared after the save to prove nothing was written.
    QFile file(settingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    edit(d.get(), "edtPasta")->setText(fx->path(QStringLiteral("Gadgets/")));
    QTest::mouseClick(control<QPushButton>(d.get(), "btnSalvar"), Qt::LeftButton);
    // The second message is the save's warning.
    QCOMPARE(fx->platform.messages.size(), 2);
    QCOMPARE(fx->platform.messages.last().kind, MessageKind::Warning);
    // The warning text, two CR-LF pairs, then the same library reason as the first message.
    QCOMPARE(fx->platform.messages.last().text,
             QStringLiteral("Selecione a Filial em que será validada a senha!\r\n\r\n") + notFound);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stored); // nothing saved
}

void TestConfigDialogBranches::queryErrorOnRefillIsReported() {
    auto d = currentDialog();
    // The query's error must name FILIAIS and end with a full stop.
    const QString noTable = fx->database(QStringLiteral("semtabela.fdb"), {}, false);
    typePath(d.get(), noTable);
    enterList(d.get());

    QCOMPARE(fx->platform.messages.size(), 1);
    const auto& report = fx->platform.messages.front();
    QCOMPARE(report.kind, MessageKind::Plain);
    QCOMPARE(report.caption, QStringLiteral("Orvanto"));
    // On failure, the report's text is printed with the check.
    QVERIFY2(report.text.contains(QStringLiteral("FILIAIS")), qPrintable(report.text));
    QVERIFY(report.text.endsWith(u'.'));
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 0);
    QCOMPARE(list(d.get(), "ppbFiliais")->currentIndex(), -1);
    QVERIFY(d->mudouBanco());
    // The error does not close the dialog.
    QVERIFY(d->isVisible());
}

void TestConfigDialogBranches::pageSwitchAndStaleList_data() {
    QTest::addColumn<bool>("enterChain");
    // The Return chain switches pages itself; the other row shows page 1 with a real tab click.
    QTest::newRow("Enter chain from the path field") << true;
    QTest::newRow("click on the page's tab") << false;
}

// The list was entered once, so showing its page hands the focus back to
// it. The Enter chain's own switch moves on to the folder field without
// reading anything; a page the user shows hands the list the focus, and a
// stale list is read then: the keys never step through another database's
// branches.
void TestConfigDialogBranches::pageSwitchAndStaleList() {
    QFETCH(bool, enterChain);
    auto d = currentDialog();
    const QString other = fx->database(QStringLiteral("outro.fdb"), {{"05", "OUTRA", QStringLiteral("S")}});
    // Entering the list once is what makes a later showing of its page give the list the focus.
    enterList(d.get());
    clickTab(d.get(), 0);

    QComboBox* branches = list(d.get(), "ppbFiliais");
    if (enterChain) {
        QLineEdit* path = edit(d.get(), "edtCaminhoBanco");
        QTest::mouseClick(path, Qt::LeftButton);
        path->selectAll();
        QTest::keyClicks(path, other);
        // Return moves user, password, confirmation, folder in this order; the last Return leaves
        // page 0 for the folder field on page 1.
        for (const char* next : {"edtUsuario", "edtSenha", "edtConfSenha", "edtPasta"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(focusName(), QString::fromLatin1(next));
        }
        QCOMPARE(tabs(d.get())->currentIndex(), 1);
        QVERIFY(d->mudouBanco());
        // The chain's page switch reads nothing: the old database's branches are still listed and
        // the list stays stale.
        QCOMPARE(items(branches), QStringList({"01 - MATRIZ", "02 - FILIAL CENTRO"}));
    } else {
        typePath(d.get(), other);
        clickTab(d.get(), 1);
        // The tab click gives the list the focus, and that is when the stale list is read.
        QCOMPARE(focusName(), QStringLiteral("ppbFiliais"));
        QVERIFY(!d->mudouBanco());
        QCOMPARE(items(branches), QStringList{QStringLiteral("05 - OUTRA")});
        QCOMPARE(branches->currentIndex(), -1);
        // Down picks the only branch of the new database, not one of the old one's.
        QTest::keyClick(branches, Qt::Key_Down);
        QCOMPARE(branches->currentText(), QStringLiteral("05 - OUTRA"));
    }
}

void TestConfigDialogBranches::saveReadsAStaleListFirst_data() {
    QTest::addColumn<QList<Branch>>("otherBranches");
    // An empty filial means the save must warn and write nothing.
    QTest::addColumn<QString>("filial"); // saved, or empty: nothing saved and warned
    QTest::newRow("the new database lacks the chosen branch")
        << QList<Branch>{{"05", "OUTRA", "S"}} << QString();
    QTest::newRow("the new database has the chosen branch")
        << QList<Branch>{{"03", "OUTRA", "S"}, {"01", "MATRIZ NOVA", "S"}} << QStringLiteral("01");
    // No branches given: only a path, with no database behind it.
    QTest::newRow("the new database cannot be read") << QList<Branch>{} << QString();
}

// A list read for another path would pair the saved database with a branch
// it does not have: the save reads a stale list through the fields first,
// keeps the chosen branch when the new list has its code, and warns
// otherwise.
void TestConfigDialogBranches::saveReadsAStaleListFirst() {
    QFETCH(QList<Branch>, otherBranches);
    QFETCH(QString, filial);
    auto d = currentDialog();
    const QString other = otherBranches.isEmpty() ? fx->path(QStringLiteral("nada.fdb"))
                                                  : fx->database(QStringLiteral("outro.fdb"), otherBranches);
    QComboBox* branches = list(d.get(), "ppbFiliais");
    QCOMPARE(branches->currentText(), QStringLiteral("01 - MATRIZ"));
    // The folder is set before the save.
    edit(d.get(), "edtPasta")->setText(fx->path(QStringLiteral("gadgets")));
    typePath(d.get(), other);
    // Read after the path change but before the save, to compare with the file afterwards.
    const QByteArray before = readFile(settingsFilePath());

    QTest::mouseClick(control<QPushButton>(d.get(), "btnSalvar"), Qt::LeftButton);
    if (filial.isEmpty()) {
        // Here the warning carries no reason after it.
        QCOMPARE(fx->platform.texts(), QStringList{"Selecione a Filial em que será validada a senha!"});
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(readFile(settingsFilePath()), before);
        // After the refusal, the focus is on the list on page 1, nothing is selected, and the list
        // holds the new database's branches: none when it could not be read.
        QCOMPARE(focusName(), QStringLiteral("ppbFiliais"));
        QCOMPARE(tabs(d.get())->currentIndex(), 1);
        QCOMPARE(branches->currentIndex(), -1);
        QCOMPARE(branches->count(), otherBranches.size());
    } else {
        QVERIFY2(fx->platform.messages.isEmpty(), qPrintable(fx->platform.texts().join(u'|')));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(Values.CaminhoBanco, other);
        // Code 01 is kept because the new list has it, though under another name.
        QCOMPARE(Values.Filial, filial);
        QCOMPARE(storedSetting(QStringLiteral("Filial")), filial);
    }
}

void TestConfigDialogBranches::pathSplitsIntoServerAndPath_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("startRemote");
    QTest::addColumn<QString>("path");
    // QString() means no split; isNull tells it apart, so an empty string would count as a split
    // to an empty server.
    QTest::addColumn<QString>("servidor"); // null: no split
    QTest::addColumn<QString>("focus");

    QTest::newRow("server and path") << "srv:C:\\dados\\erp.fdb" << false << "C:\\dados\\erp.fdb"
                                     << "srv"
                                     << "edtUsuario";
    QTest::newRow("address and path") << "10.0.0.1:/dados/erp.fdb" << false << "/dados/erp.fdb"
                                      << "10.0.0.1"
                                      << "edtUsuario";
    QTest::newRow("blanks around") << "  srv:/x.fdb " << false << "/x.fdb"
                                   << "srv"
                                   << "edtUsuario";
    // Only the first colon splits: "srv:a:b" gives server "srv" and path "a:b".
    QTest::newRow("only the first colon") << "srv:a:b" << false << "a:b"
                                          << "srv"
                                          << "edtUsuario";
    // Already remote: the path is still split, and the protocol already picked is kept.
    QTest::newRow("already remote") << "srv:/x.fdb" << true << "/x.fdb"
                                    << "srv"
                                    << "edtUsuario";
    // Without a split, the focus stays on the confirmation field that typePath clicked. With a
    // split, the dialog moves it to edtUsuario.
    QTest::newRow("drive letter") << "C:\\dados\\erp.fdb" << false << "C:\\dados\\erp.fdb" << QString()
                                  << "edtConfSenha";
    // A one-letter prefix reads as a drive letter, not as a server.
    QTest::newRow("one-letter server") << "a:b" << false << "a:b" << QString() << "edtConfSenha";
    // An empty server part is no split.
    QTest::newRow("colon first") << ":abc" << false << ":abc" << QString() << "edtConfSenha";
    QTest::newRow("no colon") << "/dados/erp.fdb" << false << "/dados/erp.fdb" << QString() << "edtConfSenha";
}

void TestConfigDialogBranches::pathSplitsIntoServerAndPath() {
    QFETCH(QString, typed);
    QFETCH(bool, startRemote);
    QFETCH(QString, path);
    QFETCH(QString, servidor);
    QFETCH(QString, focus);

    auto d = openDialog();
    // Protocol 2 is preselected to show that the split leaves the protocol alone.
    if (startRemote) {
        radio(d.get(), "rdbRemota")->setChecked(true);
        list(d.get(), "ppbProtocolo")->setCurrentIndex(2);
    }
    typePath(d.get(), typed);

    const bool split = !servidor.isNull();
    QCOMPARE(edit(d.get(), "edtCaminhoBanco")->text(), split ? path : typed);
    QCOMPARE(edit(d.get(), "edtServidor")->text(), split ? servidor : QString());
    QCOMPARE(radio(d.get(), "rdbRemota")->isChecked(), split || startRemote);
    QCOMPARE(edit(d.get(), "edtServidor")->isEnabled(), split || startRemote);
    QCOMPARE(list(d.get(), "ppbProtocolo")->isEnabled(), split || startRemote);
    // The path chooser is enabled only for a local location.
    QCOMPARE(control<QToolButton>(d.get(), "spbCaminhoBanco")->isEnabled(), !(split || startRemote));
    // The split never sets a protocol: -1 for a local start, 2 kept for a remote one.
    QCOMPARE(list(d.get(), "ppbProtocolo")->currentIndex(), startRemote ? 2 : -1); // never touched
    QCOMPARE(focusName(), focus);
    // Stale in every row; with no stored settings the list is stale from the start.
    QVERIFY(d->mudouBanco());
}

void TestConfigDialogBranches::probeFromTheFields_data() {
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("servidor"); // <server> stands for the test server's host and port
    QTest::addColumn<int>("protocolo");
    QTest::addColumn<QString>("senha");
    QTest::addColumn<bool>("read");

    // Named pipe and SPX forms, a missing server, a wrong password and an all-blank password give
    // an empty list. Blanks around the server and the password are trimmed and still read.
    QTest::newRow("TCP") << true << "<server>" << 0 << "<pw>" << true;
    QTest::newRow("no protocol: server:path") << true << "<server>" << -1 << "<pw>" << true;
    QTest::newRow("fields trimmed") << true << " <server> " << 0 << " <pw>  " << true;
    QTest::newRow("named pipe form") << true << "<server>" << 1 << "<pw>" << false;
    QTest::newRow("SPX form") << true << "<server>" << 2 << "<pw>" << false;
    QTest::newRow("remote without a server") << true << "" << -1 << "<pw>" << false;
    QTest::newRow("wrong password") << true << "<server>" << 0 << "errada" << false;
    QTest::newRow("password of blanks") << true << "<server>" << 0 << "   " << false;
}

void TestConfigDialogBranches::probeFromTheFields() {
    ORVANTO_REQUIRE_FIREBIRD_SERVER();
    QFETCH(bool, remote);
    QFETCH(QString, servidor);
    QFETCH(int, protocolo);
    QFETCH(QString, senha);
    QFETCH(bool, read);
    // Placeholders become the live server's host:port and password.
    servidor.replace(QStringLiteral("<server>"), server->hostPort());
    senha.replace(QStringLiteral("<pw>"), server->password());

    auto d = openDialog(); // no file: the list is stale from the start
    QVERIFY(d->mudouBanco());
    if (remote) {
        radio(d.get(), "rdbRemota")->setChecked(true);
        edit(d.get(), "edtServidor")->setText(servidor);
        list(d.get(), "ppbProtocolo")->setCurrentIndex(protocolo);
    }
    edit(d.get(), "edtCaminhoBanco")->setText(remoteDb);
    // Blanks around the user name are trimmed in the rows that read.
    edit(d.get(), "edtUsuario")->setText(QStringLiteral(" SYSDBA "));
    edit(d.get(), "edtSenha")->setText(senha);
    // The confirmation differs from the password, yet the rows that read succeed: the read does
    // not use it.
    edit(d.get(), "edtConfSenha")->setText(QStringLiteral("nao usada"));
    enterList(d.get());

    QCOMPARE(items(list(d.get(), "ppbFiliais")),
             read ? QStringList({"07 - REMOTA", "08 - OUTRA"}) : QStringList());
    QCOMPARE(d->mudouBanco(), !read);
    // No row shows a message, not even for a wrong password.
    QVERIFY(fx->platform.messages.isEmpty());
}

void TestConfigDialogBranches::wrongPasswordThenCorrected() {
    ORVANTO_REQUIRE_FIREBIRD_SERVER();
    auto d = openDialog();
    radio(d.get(), "rdbRemota")->setChecked(true);
    edit(d.get(), "edtServidor")->setText(server->hostPort());
    typePath(d.get(), remoteDb);
    // A wrong password: the read fails and the list stays empty and stale.
    edit(d.get(), "edtSenha")->setText(QStringLiteral("errada"));
    enterList(d.get());
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 0);
    QVERIFY(d->mudouBanco());

    tabs(d.get())->setCurrentIndex(0);
    edit(d.get(), "edtSenha")->setText(server->password());
    enterList(d.get());
    // Corrected password: entering again reads both branches without any path change.
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 2);
    QVERIFY(!d->mudouBanco());
}

void TestConfigDialogBranches::switchingLocalAndRemote() {
    auto d = currentDialog();
    // A click on Remote moves the focus to the server field.
    QTest::mouseClick(radio(d.get(), "rdbRemota"), Qt::LeftButton);
    QVERIFY(radio(d.get(), "rdbRemota")->isChecked());
    QCOMPARE(focusName(), QStringLiteral("edtServidor"));
    QVERIFY(edit(d.get(), "edtServidor")->isEnabled());
    QVERIFY(list(d.get(), "ppbProtocolo")->isEnabled());
    QVERIFY(!control<QToolButton>(d.get(), "spbCaminhoBanco")->isEnabled());
    QTest::keyClicks(edit(d.get(), "edtServidor"), QStringLiteral("10.0.0.5"));
    list(d.get(), "ppbProtocolo")->setCurrentIndex(0);

    QTest::mouseClick(radio(d.get(), "rdbLocal"), Qt::LeftButton);
    QVERIFY(radio(d.get(), "rdbLocal")->isChecked());
    // Going back to Local clears the server, drops the protocol to -1 and enables the path chooser
    // again.
    QCOMPARE(edit(d.get(), "edtServidor")->text(), QString());
    QVERIFY(!edit(d.get(), "edtServidor")->isEnabled());
    QCOMPARE(list(d.get(), "ppbProtocolo")->currentIndex(), -1);
    QVERIFY(!list(d.get(), "ppbProtocolo")->isEnabled());
    QVERIFY(control<QToolButton>(d.get(), "spbCaminhoBanco")->isEnabled());
    // Neither the path nor the list is touched; the list is stale, as any
    // change of the location makes it, until it is read again.
    QCOMPARE(edit(d.get(), "edtCaminhoBanco")->text(), db);
    QCOMPARE(list(d.get(), "ppbFiliais")->currentText(), QStringLiteral("01 - MATRIZ"));
    QVERIFY(d->mudouBanco());
}

// Opens its own connection as the server's user; CURRENT_CONNECTION excludes that connection and
// MON$SYSTEM_FLAG = 0 excludes system attachments, so what is left is the dialog's. The
// transaction and the database are linked both ways before the query opens.
int TestConfigDialogBranches::otherAttachments() {
    TTransaction transaction;
    TDatabase watcher;
    watcher.DatabaseName = server->databaseName(remoteDb);
    watcher.Params = ConnectionParams(server->user(), server->password());
    watcher.DefaultTransaction = &transaction;
    transaction.DefaultDatabase = &watcher;
    TQuery query(&watcher);
    query.SQL = QStringLiteral("SELECT COUNT(*) AS N FROM MON$ATTACHMENTS "
                               "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
    query.Open();
    return query.FieldByName(QStringLiteral("N")).toInt();
}

void TestConfigDialogBranches::branchConnectionEndsAfterTheFirstFrame_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("closed unseen") << false;
}

void TestConfigDialogBranches::branchConnectionEndsAfterTheFirstFrame() {
    ORVANTO_REQUIRE_FIREBIRD_SERVER();
    QFETCH(bool, shown);
    writeRemoteSettings(*server, remoteDb);
    // No one else is attached before the dialog exists.
    QCOMPARE(otherAttachments(), 0);

    // Built directly over Values, not through openDialog, so it is not shown until the test shows
    // it.
    auto d = std::make_unique<TfrmConfig>(nullptr, Values);
    // The constructor has already read both branches.
    QCOMPARE(list(d.get(), "ppbFiliais")->count(), 2);
    // Letting go of the connection waits for the dialog to be seen...
    QCOMPARE(otherAttachments(), 1);
    if (shown) {
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // Polled: the connection is let go after the first frame, not during show.
        QTRY_COMPARE(otherAttachments(), 0);
        QVERIFY(d->isVisible());
    } else {
        // ...or for it to close, whichever comes first.
        d->reject();
        // Rejecting lets go at once, with no frame ever drawn.
        QCOMPARE(otherAttachments(), 0);
    }
}

void TestConfigDialogBranches::branchConnectionIsGoneBeforeTheNextDatabaseUse_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("refill of a stale list") << false;
}

// Before its first frame the dialog still holds the opening's connection;
// a save or a refill that comes first lets go of it before it attaches.
void TestConfigDialogBranches::branchConnectionIsGoneBeforeTheNextDatabaseUse() {
    ORVANTO_REQUIRE_FIREBIRD_SERVER();
    QFETCH(bool, save);
    writeRemoteSettings(*server, remoteDb);

    auto d = std::make_unique<TfrmConfig>(nullptr, Values);
    // The opening's connection is still held, since no frame has been drawn.
    QCOMPARE(otherAttachments(), 1);

    // Counts the attachments as the dialog's next attachment starts.
    int seen = -1;
    // Guards against counting inside the count should otherAttachments' own Open pass through the
    // hook; seen < 0 keeps only the first Open.
    bool counting = false;
    setBeforeBlockingCall([&](BlockingCall kind) {
        if (kind == BlockingCall::Open && seen < 0 && !counting) {
            counting = true;
            seen = otherAttachments();
            counting = false;
        }
    });
    // Clears the hook when the test returns, also when a check returns early.
    struct RunnerReset {
        ~RunnerReset() { setBeforeBlockingCall({}); }
    } runnerReset;

    // The list is read again through TCP, as picking it in the list makes it.
    list(d.get(), "ppbProtocolo")->setCurrentIndex(0);
    // Picking a protocol made the list stale.
    QVERIFY(d->mudouBanco());
    if (save) {
        // A branch is selected so the save can get past the branch check.
        list(d.get(), "ppbFiliais")->setCurrentIndex(0);
        d->btnSalvarClick();
        QCOMPARE(d->result(), int(QDialog::Accepted));
    } else {
        // Called directly, as focus on the list would call it.
        d->ppbFiliaisEnter();
        QCOMPARE(list(d.get(), "ppbFiliais")->count(), 2);
    }
    // Zero: the opening's attachment was gone when the next one started. -1 would mean no Open was
    // seen at all.
    QCOMPARE(seen, 0);
    // On failure, prints every message text joined by "|".
    QVERIFY2(fx->platform.messages.isEmpty(), qPrintable(fx->platform.texts().join(u'|')));
}

ORVANTO_TEST_MAIN(TestConfigDialogBranches)
#include "tst_configdialog_branches.moc"
