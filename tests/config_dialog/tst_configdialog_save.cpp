// "Salvar": the nine checks in order, what the fields become in the settings
// values and the settings file, the connection test, closing.

#include "DialogFixture.h"

#include "FirebirdServer.h"
#include "settings/IniFile.h"

#include <QFileInfo>
#include <QTimer>

namespace {
// Start of the report when the connection test fails; the full message always continues past it.
const QString ConnectFailure =
    QStringLiteral("Rezovuz - Edozed ev Urevivar\r\n\r\nNão foi possível conectar ao banco de dados!\r\n");

// The ten settings values in the order of the file's keys, so a single before-and-after comparison
// catches any change.
QStringList settingsValues() {
    return {Values.LocRem,  Values.Comp,  Values.Servidor,         Values.Protocolo,  Values.CaminhoBanco,
            Values.Usuario, Values.Senha, Values.DiretorioGadgets, Values.ModoPainel, Values.Filial};
}

} // namespace

class TestConfigDialogSave : public QObject {
    Q_OBJECT

private slots:
    // The shared server and remoteDb are made once for the whole class, and only when a server is
    // installed. Otherwise server stays null and the rows that need it are skipped.
    void initTestCase() {
        if (!FirebirdServer::installed())
            return;
        server = std::make_unique<FirebirdServer>();
        remoteDb = server->dataFolder() + QStringLiteral("/erp.fdb");
        createErpDatabase(remoteDb, TwoBranches);
    }
    // Destroyed last, after every case.
    void cleanupTestCase() { server.reset(); }
    void init() { fx = std::make_unique<DialogFixture>(); }
    void cleanup() {
        fx.reset();
        QVERIFY2(noDialogLeft(), "a settings dialog was left over");
    }

    void eachCheckStopsTheSave_data();
    void eachCheckStopsTheSave();
    void savesTheFileAsTheGadgetsReadIt();
    void firstSaveOnANewMachineCreatesFolderAndFile();
    void storedLocation_data();
    void storedLocation();
    void remoteServerByNameIsReachedThroughTheSavedPath();
    void filialIsTheFirstTwoCharacters_data();
    void filialIsTheFirstTwoCharacters();
    void gadgetsFolderGetsItsSeparator_data();
    void gadgetsFolderGetsItsSeparator();
    void failedConnectionTestStillCloses();
    void unwritableFileKeepsTheDialogOpen();
    void savingFromTheModalLoop();

private:
    // A dialog whose list was read at opening from a database with two
    // branches, and whose fields all pass the checks.
    std::unique_ptr<TfrmConfig> validDialog(const QList<Branch>& rows = TwoBranches);
    std::unique_ptr<DialogFixture> fx;
    // Path of the local database made by the most recent validDialog or by the case itself.
    QString db;
    std::unique_ptr<FirebirdServer> server;
    QString remoteDb; // on the server, with the same branches as db
};

// Creates the database, points the values in memory at it, opens with no settings file, then fills
// every field with a value that passes its check.
std::unique_ptr<TfrmConfig> TestConfigDialogSave::validDialog(const QList<Branch>& rows) {
    db = fx->database(QStringLiteral("erp.fdb"), rows);
    setLocalValues(db);
    auto d = openDialog();
    edit(d.get(), "edtCaminhoBanco")->setText(db);
    edit(d.get(), "edtUsuario")->setText(QStringLiteral("SYSDBA"));
    edit(d.get(), "edtSenha")->setText(QStringLiteral("masterkey"));
    edit(d.get(), "edtConfSenha")->setText(QStringLiteral("masterkey"));
    edit(d.get(), "edtPasta")->setText(fx->path(QStringLiteral("gadgets/")));
    // No settings file: the opening left the list to be read through the
    // fields, as entering it does.
    d->ppbFiliaisEnter();
    // Selects the first listed branch; with TwoBranches this is the "01" row that the saves below
    // store.
    list(d.get(), "ppbFiliais")->setCurrentIndex(0);
    return d;
}

// Each row breaks one or more fields and expects one warning, the control given focus and the page
// shown. The checks run in a fixed order: folder, path, user, password, confirmation, match,
// server, protocol, branch.
void TestConfigDialogSave::eachCheckStopsTheSave_data() {
    QTest::addColumn<QString>("pasta");
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("senha");
    QTest::addColumn<QString>("confSenha");
    QTest::addColumn<QString>("servidor"); // non-empty or blanks: "Remota" chosen
    QTest::addColumn<int>("protocolo");
    QTest::addColumn<bool>("branch");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("page");

    const QString ok = QStringLiteral("ok"); // stands for a valid value
    QTest::newRow("1 folder of blanks")
        << " \t " << ok << ok << ok << ok << QString() << -1 << true << 0 << "Informe a pasta das Gadgets!"
        << "edtPasta" << 1;
    // Every field is wrong at once, and the folder check still reports first, which proves the
    // order.
    QTest::newRow("1 before every other") << ""
                                          << ""
                                          << ""
                                          << ""
                                          << ""
                                          << " " << -1 << false << 0 << "Informe a pasta das Gadgets!"
                                          << "edtPasta" << 1;
    // A path of blanks counts as empty; the start page is 1, so the dialog must switch back to
    // page 0.
    QTest::newRow("2 path") << ok << "  " << ok << ok << ok << QString() << -1 << true << 1
                            << "Informe o caminho do banco de dados!"
                            << "edtCaminhoBanco" << 0;
    QTest::newRow("3 user") << ok << ok << "\t" << ok << ok << QString() << -1 << true << 1
                            << "Informe o usuário do banco de dados!"
                            << "edtUsuario" << 0;
    QTest::newRow("4 password") << ok << ok << ok << " " << ok << QString() << -1 << true << 1
                                << "Informe a senha do banco de dados!"
                                << "edtSenha" << 0;
    QTest::newRow("5 confirmation") << ok << ok << ok << ok << "" << QString() << -1 << true << 1
                                    << "Confirme a senha do banco de dados!"
                                    << "edtConfSenha" << 0;
    // The comparison is case-sensitive: "Segredo" against "segredo" fails, and both fields are
    // then cleared (checked at the end).
    QTest::newRow("6 letter case differs")
        << ok << ok << ok << "Segredo"
        << "segredo" << QString() << -1 << true << 1 << "Senha do banco de dados não confirmada!"
        << "edtSenha" << 0;
    // A server of blanks fails even with a protocol selected.
    QTest::newRow("7 server of blanks")
        << ok << ok << ok << ok << ok << "   " << 0 << true << 0 << "Informe o Servidor!"
        << "edtServidor" << 0;
    // A dotted-quad address requires a protocol.
    QTest::newRow("8 address without protocol") << ok << ok << ok << ok << ok << "192.168.0.10" << -1 << true
                                                << 1 << "Informe o Protocolo da conexão!"
                                                << "ppbProtocolo" << 1;
    QTest::newRow("9 no branch") << ok << ok << ok << ok << ok << QString() << -1 << false << 0
                                 << "Selecione a Filial em que será validada a senha!"
                                 << "ppbFiliais" << 1;
    // A host name requires no protocol, so the save reaches the branch check.
    QTest::newRow("9 after a host name without protocol")
        << ok << ok << ok << ok << ok << "servidor01" << -1 << false << 0
        << "Selecione a Filial em que será validada a senha!"
        << "ppbFiliais" << 1;
}

void TestConfigDialogSave::eachCheckStopsTheSave() {
    QFETCH(QString, pasta);
    QFETCH(QString, caminho);
    QFETCH(QString, usuario);
    QFETCH(QString, senha);
    QFETCH(QString, confSenha);
    QFETCH(QString, servidor);
    QFETCH(int, protocolo);
    QFETCH(bool, branch);
    QFETCH(int, startPage);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(int, page);

    auto d = validDialog();
    // "ok" keeps the value validDialog set; any other value, even an empty one, replaces it.
    auto set = [&](const char* name, const QString& value) {
        if (value != u"ok")
            edit(d.get(), name)->setText(value);
    };
    set("edtPasta", pasta);
    set("edtCaminhoBanco", caminho);
    set("edtUsuario", usuario);
    set("edtSenha", senha);
    set("edtConfSenha", confSenha);
    // A null servidor keeps "Local". An empty or blank one still chooses "Remota".
    if (!servidor.isNull()) {
        radio(d.get(), "rdbRemota")->setChecked(true);
        edit(d.get(), "edtServidor")->setText(servidor);
        list(d.get(), "ppbProtocolo")->setCurrentIndex(protocolo);
    }
    if (!branch)
        list(d.get(), "ppbFiliais")->setCurrentIndex(-1);
    // The start page differs from the page the failing check should show, so the switch is
    // observed.
    tabs(d.get())->setCurrentIndex(startPage);
    const QStringList before = settingsValues();

    QTest::mouseClick(control<QPushButton>(d.get(), "btnSalvar"), Qt::LeftButton);

    QCOMPARE(fx->platform.texts(), QStringList{message});
    QCOMPARE(fx->platform.messages.front().kind, MessageKind::Warning);
    QCOMPARE(fx->platform.messages.front().caption, QStringLiteral("Warning"));
    QCOMPARE(focusName(), focus);
    QCOMPARE(tabs(d.get())->currentIndex(), page);
    QVERIFY(d->isVisible());
    // A check that fails stops the save before anything is stored or written.
    QCOMPARE(settingsValues(), before);
    QVERIFY(!QFileInfo::exists(settingsFilePath()));
    if (message.contains(u"não confirmada")) {
        QCOMPARE(edit(d.get(), "edtSenha")->text(), QString());
        QCOMPARE(edit(d.get(), "edtConfSenha")->text(), QString());
    }
}

void TestConfigDialogSave::savesTheFileAsTheGadgetsReadIt() {
    db = fx->database(QStringLiteral("erp.fdb"), TwoBranches);
    // A foreign section with padded values and a comment line, which must survive the save byte
    // for byte.
    const QByteArray gadgetSection = "\r\n[GadgetVendas]\r\nPosX=10\r\nPosY= 20 \r\n; nota\r\n";
    writeSettings({{"LocRem", "L"},
                   {"Comp", "0"},
                   {"Servidor", ""},
                   {"Protocolo", ""},
                   {"CaminhoBanco", db},
                   {"Usuario", "SYSDBA"},
                   {"Senha", "masterkey"},
                   {"DiretorioGadgets", "/opt/gadgets/"},
                   {"ModoPainel", "2"},
                   {"Filial", "01"}},
                  gadgetSection);
    CarregaConfig(Values); // as the panel's start left the values

    auto d = openDialog();
    QCOMPARE(list(d.get(), "ppbFiliais")->currentText(), QStringLiteral("01 - MATRIZ"));
    // Index 1 is "02 - FILIAL CENTRO", which becomes the stored Filial.
    list(d.get(), "ppbFiliais")->setCurrentIndex(1);
    edit(d.get(), "edtPasta")->setText(QStringLiteral("/srv/gadgets"));
    // Blanks around the password still match the confirmation, and "masterkey" is stored trimmed.
    edit(d.get(), "edtSenha")->setText(QStringLiteral("  masterkey "));
    QTest::mouseClick(control<QPushButton>(d.get(), "btnSalvar"), Qt::LeftButton);

    QVERIFY(fx->platform.messages.isEmpty()); // the connection test passed
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Accepted));
    // The separator is appended in the field itself, not only in the file.
    QCOMPARE(edit(d.get(), "edtPasta")->text(), QStringLiteral("/srv/gadgets/"));
    // Only DiretorioGadgets and Filial change: the empty Servidor and Protocolo stay as empty
    // keys, ModoPainel keeps "2", and the gadget section follows unchanged.
    const QByteArray expected = settingsText({{"LocRem", "L"},
                                              {"Comp", "0"},
                                              {"Servidor", ""},
                                              {"Protocolo", ""},
                                              {"CaminhoBanco", db},
                                              {"Usuario", "SYSDBA"},
                                              {"Senha", "masterkey"},
                                              {"DiretorioGadgets", "/srv/gadgets/"},
                                              {"ModoPainel", "2"},
                                              {"Filial", "02"}},
                                             gadgetSection);
    QCOMPARE(readFile(settingsFilePath()), expected);
}

void TestConfigDialogSave::firstSaveOnANewMachineCreatesFolderAndFile() {
    auto d = validDialog();
    QVERIFY(!QFileInfo::exists(settingsFolder()));
    QTest::mouseClick(control<QPushButton>(d.get(), "btnSalvar"), Qt::LeftButton);
    QVERIFY(fx->platform.messages.isEmpty());
    // With nothing loaded before, ModoPainel is written empty; a local location stores Comp "0"
    // and empty server keys.
    QCOMPARE(readFile(settingsFilePath()), settingsText({{"LocRem", "L"},
                                                         {"Comp", "0"},
                                                         {"Servidor", ""},
                                                         {"Protocolo", ""},
                                                         {"CaminhoBanco", db},
                                                         {"Usuario", "SYSDBA"},
                                                         {"Senha", "masterkey"},
                                                         {"DiretorioGadgets", fx->path("gadgets/")},
                                                         {"ModoPainel", ""},
                                                         {"Filial", "01"}}));
    // The file holds the password: readable by its owner only.
    QCOMPARE(QFileInfo(settingsFilePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFileDevice::Permissions());
}

// "<server>" becomes the shared server's host and port, and "<db>" the database path that was
// typed.
void TestConfigDialogSave::storedLocation_data() {
    QTest::addColumn<QString>("servidor"); // null: "Local"; <server>: the test server's host and port
    QTest::addColumn<int>("protocolo");
    QTest::addColumn<QString>("locRem"); // empty: nothing stored, the branch check warns
    QTest::addColumn<QString>("comp");
    QTest::addColumn<QString>("storedServer");
    QTest::addColumn<QString>("storedProtocol");
    QTest::addColumn<QString>("storedPath"); // <db> stands for the path field

    // Local: Comp "0", no server, and the path trimmed of the blanks typed around it.
    QTest::newRow("local") << QString() << -1 << "L"
                           << "0"
                           << ""
                           << ""
                           << "<db>";
    // A host name without a protocol is stored as "L" with Comp "1", the path "host:path" and
    // Protocolo "-1".
    QTest::newRow("host name, no protocol") << "<server>" << -1 << "L"
                                            << "1"
                                            << "<server>"
                                            << "-1"
                                            << "<server>:<db>";
    // Blanks around the server are trimmed; TCP at index 0 is stored as "0", still as "L" with
    // Comp "1".
    QTest::newRow("host name, TCP, trimmed") << " <server> " << 0 << "L"
                                             << "1"
                                             << "<server>"
                                             << "0"
                                             << "<server>:<db>";
    // The list read at the opening was another database's; read again
    // through these, it stays empty: nothing is stored.
    QTest::newRow("address, NamedPipe: no branch there") << "127.0.0.1" << 1 << ""
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "";
    QTest::newRow("address, TCP, no server there") << " 127.0.0.1 " << 0 << ""
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "";
    QTest::newRow("host name, SPX: no branch there") << "<server>" << 2 << ""
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << "";
    QTest::newRow("address with a leading zero is a name, no protocol asked") << "127.0.0.01" << -1 << ""
                                                                              << ""
                                                                              << ""
                                                                              << ""
                                                                              << "";
}

// What the save stores for the location fields, once the list has been
// read again through them (the one the opening read was the local one).
void TestConfigDialogSave::storedLocation() {
    QFETCH(QString, servidor);
    QFETCH(int, protocolo);
    QFETCH(QString, locRem);
    QFETCH(QString, comp);
    QFETCH(QString, storedServer);
    QFETCH(QString, storedProtocol);
    QFETCH(QString, storedPath);
    const bool onServer = servidor.contains(u"<server>");
    if (onServer && !server)
        QSKIP("no Firebird server installed");
    // Placeholders are replaced by the server's host and port. Rows that need the server and have
    // none were skipped above.
    for (QString* text : {&servidor, &storedServer, &storedPath})
        text->replace(QStringLiteral("<server>"), server ? server->hostPort() : QString());

    auto d = validDialog();
    const QString path = onServer ? remoteDb : db;
    storedPath.replace(QStringLiteral("<db>"), path);
    // Blanks around the path check that the stored path is trimmed.
    edit(d.get(), "edtCaminhoBanco")->setText(QStringLiteral("  ") + path + QStringLiteral(" "));
    if (!servidor.isNull()) {
        radio(d.get(), "rdbRemota")->setChecked(true);
        edit(d.get(), "edtServidor")->setText(servidor);
        list(d.get(), "ppbProtocolo")->setCurrentIndex(protocolo);
    }
    if (onServer) {
        // Rows on the server need its password; the user stays "SYSDBA".
        edit(d.get(), "edtSenha")->setText(server->password());
        edit(d.get(), "edtConfSenha")->setText(server->password());
    }
    d->btnSalvarClick();

    // An empty locRem marks the rows whose list, read again through the new location, came back
    // empty.
    if (locRem.isEmpty()) {
        QCOMPARE(fx->platform.texts(), QStringList{"Selecione a Filial em que será validada a senha!"});
        QVERIFY(d->isVisible());
        QVERIFY(!QFileInfo::exists(settingsFilePath()));
        // Nothing was stored: the path in memory is still the one setLocalValues gave.
        QCOMPARE(Values.CaminhoBanco, db); // as the panel loaded it
        QCOMPARE(Values.Filial, QString());
        d->reject();
        return;
    }
    QVERIFY2(fx->platform.messages.isEmpty(), qPrintable(fx->platform.texts().join(u'|')));
    QVERIFY(!d->isVisible());
    // On success, each location value is both in memory and in the file.
    QCOMPARE(Values.LocRem, locRem);
    QCOMPARE(Values.Comp, comp);
    QCOMPARE(Values.Servidor, storedServer);
    QCOMPARE(Values.Protocolo, storedProtocol);
    QCOMPARE(Values.CaminhoBanco, storedPath);
    QCOMPARE(Values.Filial, QStringLiteral("01"));
    QCOMPARE(storedSetting("LocRem"), locRem);
    QCOMPARE(storedSetting("Comp"), comp);
    QCOMPARE(storedSetting("Servidor"), storedServer);
    QCOMPARE(storedSetting("Protocolo"), storedProtocol);
    QCOMPARE(storedSetting("CaminhoBanco"), storedPath);
}

// A server of its own for this case, separate from the class's shared one, so the case runs even
// when initTestCase made none.
void TestConfigDialogSave::remoteServerByNameIsReachedThroughTheSavedPath() {
    ORVANTO_REQUIRE_FIREBIRD_SERVER();
    FirebirdServer server;
    const QString remote = server.dataFolder() + QStringLiteral("/erp.fdb");
    createErpDatabase(remote, TwoBranches);

    auto d = openDialog();
    radio(d.get(), "rdbRemota")->setChecked(true);
    edit(d.get(), "edtServidor")->setText(server.hostPort()); // not a dotted quad: a name
    edit(d.get(), "edtCaminhoBanco")->setText(remote);
    edit(d.get(), "edtUsuario")->setText(server.user());
    edit(d.get(), "edtSenha")->setText(server.password());
    edit(d.get(), "edtConfSenha")->setText(server.password());
    edit(d.get(), "edtPasta")->setText(fx->path(QStringLiteral("gadgets")));
    // Entering the list reads it through the server ("server:path" without a protocol).
    tabs(d.get())->setCurrentIndex(1);
    // Tab focus on the list makes it read the branches through the remote fields.
    list(d.get(), "ppbFiliais")->setFocus(Qt::TabFocusReason);
    QCOMPARE(items(list(d.get(), "ppbFiliais")), QStringList({"01 - MATRIZ", "02 - FILIAL CENTRO"}));
    list(d.get(), "ppbFiliais")->setCurrentIndex(0);

    QTest::mouseClick(control<QPushButton>(d.get(), "btnSalvar"), Qt::LeftButton);
    QVERIFY2(fx->platform.messages.isEmpty(), qPrintable(fx->platform.texts().join(u'|')));
    QVERIFY(!d->isVisible());
    // Saved as "host:port:path" with LocRem "L" and Comp "1", the same encoding the opening splits
    // at its first colon.
    QCOMPARE(storedSetting("CaminhoBanco"), server.hostPort() + u':' + remote);
    QCOMPARE(storedSetting("LocRem"), QStringLiteral("L"));
    QCOMPARE(storedSetting("Comp"), QStringLiteral("1"));
    QCOMPARE(storedSetting("Senha"), server.password());
}

// The stored Filial is the first two characters of the selected text. "1" gives "1 " because the
// text goes on with " - MATRIZ", and "001" gives "00".
void TestConfigDialogSave::filialIsTheFirstTwoCharacters_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("filial");
    QTest::newRow("two characters") << "01"
                                    << "01";
    QTest::newRow("one character") << "1"
                                   << "1 ";
    QTest::newRow("three characters") << "001"
                                      << "00";
}

void TestConfigDialogSave::filialIsTheFirstTwoCharacters() {
    QFETCH(QString, code);
    QFETCH(QString, filial);
    auto d = validDialog({{code, QStringLiteral("MATRIZ"), QStringLiteral("S")}});
    QCOMPARE(list(d.get(), "ppbFiliais")->currentText(), code + QStringLiteral(" - MATRIZ"));
    d->btnSalvarClick();
    // Written as taken; the connection test's reload reads it back trimmed.
    QVERIFY(readFile(settingsFilePath()).contains("\r\nFilial          =" + filial.toUtf8() + "\r\n"));
    // Trimmed turns "1 " into "1" in memory.
    QCOMPARE(Values.Filial, Trimmed(filial));
}

// The separator is appended only when the last character is not "/"; blanks are not trimmed, so
// "/srv/Gadgets  " becomes "/srv/Gadgets  /".
void TestConfigDialogSave::gadgetsFolderGetsItsSeparator_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("without separator") << "/srv/Gadgets"
                                       << "/srv/Gadgets/";
    QTest::newRow("with separator") << "/srv/Gadgets/"
                                    << "/srv/Gadgets/";
    QTest::newRow("blanks after it") << "/srv/Gadgets  "
                                     << "/srv/Gadgets  /";
    QTest::newRow("separator, then blanks") << "/srv/Gadgets/ "
                                            << "/srv/Gadgets/ ";
}

void TestConfigDialogSave::gadgetsFolderGetsItsSeparator() {
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    auto d = validDialog();
    edit(d.get(), "edtPasta")->setText(typed);
    d->btnSalvarClick();
    QCOMPARE(edit(d.get(), "edtPasta")->text(), saved);
    QVERIFY(readFile(settingsFilePath()).contains("\r\nDiretorioGadgets=" + saved.toUtf8() + "\r\n"));
}

void TestConfigDialogSave::failedConnectionTestStillCloses() {
    auto d = validDialog();
    // The database gone after its list was read: the list stays current, and
    // the connection test after the save fails.
    QVERIFY(QFile::remove(db));
    QTest::mouseClick(control<QPushButton>(d.get(), "btnSalvar"), Qt::LeftButton);

    // One plain report beginning with ConnectFailure and carrying more text after it.
    QCOMPARE(fx->platform.messages.size(), 1);
    QCOMPARE(fx->platform.messages.front().kind, MessageKind::Plain);
    QVERIFY(fx->platform.messages.front().text.startsWith(ConnectFailure));
    QVERIFY(fx->platform.messages.front().text.size() > ConnectFailure.size());
    QVERIFY(!d->isVisible());
    // The dialog still closes as accepted, and the file holds the saved values.
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(storedSetting("CaminhoBanco"), db);
    QCOMPARE(storedSetting("Filial"), QStringLiteral("01"));
}

void TestConfigDialogSave::unwritableFileKeepsTheDialogOpen() {
    auto d = validDialog();
    // A file where the settings folder should be: neither it nor the file can be made.
    writeFile(settingsFolder(), "not a folder");
    QTest::mouseClick(control<QPushButton>(d.get(), "btnSalvar"), Qt::LeftButton);

    QCOMPARE(fx->platform.texts().size(), 1);
    const QString text = fx->platform.texts().front();
    // The report names the file it could not write, then the folder path, which is a file.
    QVERIFY2(text.startsWith(QStringLiteral("Unable to write to %1.\r\n%2 é um arquivo, e não uma pasta")
                                 .arg(settingsFilePath(), settingsFolder())),
             qPrintable(text));
    QVERIFY(d->isVisible());
    // The dialog stays open with its result Rejected, and the file in the folder's place is
    // untouched.
    QCOMPARE(d->result(), int(QDialog::Rejected));
    QCOMPARE(readFile(settingsFolder()), QByteArray("not a folder"));
    // The values in memory still name what the file names, not what was to
    // be saved: a later opening must not read its list through them.
    QCOMPARE(settingsValues(), QStringList({"L", "", "", "", db, "SYSDBA", "masterkey", "", "", ""}));
}

// The Save click runs inside exec's modal loop through a zero-time single shot, and the accept
// ends that loop with Accepted.
void TestConfigDialogSave::savingFromTheModalLoop() {
    auto d = validDialog();
    // Hidden first so exec can show the dialog and start its own loop.
    d->hide();
    bool ran = false;
    QTimer::singleShot(0, d.get(), [&] {
        QTest::mouseClick(control<QPushButton>(d.get(), "btnSalvar"), Qt::LeftButton);
        ran = true;
    });
    QCOMPARE(d->exec(), int(QDialog::Accepted));
    QVERIFY(ran);
    QCOMPARE(storedSetting("Filial"), QStringLiteral("01"));
}

ORVANTO_TEST_MAIN(TestConfigDialogSave)
#include "tst_configdialog_save.moc"
