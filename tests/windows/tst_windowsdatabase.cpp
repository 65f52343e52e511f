// The Windows build's database side under Wine, through the client library
// the installer ships (fbclient.dll beside the program in deploy/), against
// the private Firebird server that the Linux side started on 127.0.0.1
// (orvanto_wine_database_host): which library loads, the branch list in
// every shape of table, the connection test's texts, a server that never
// answers, and the settings dialog's whole save flow on the real platform,
// driven by real input and ending in the bytes of the settings file.

#include "../support/RecordingPlatform.h"
#include "TestDatabases.h"
#include "WindowsDesktop.h"

#include "config_dialog/TfrmConfig.h"
#include "database/BlockingCall.h"
#include "database/Conexao.h"
#include "database/Database.h"
#include "database/FbClient.h"
#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/ShownError.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString BranchQuery = u"SELECT CODEMPRESA, NOMEEMPRESA FROM FILIAIS WHERE FILIALATIVA <> 'N'"_s;
const QString NoFailure = u"<no failure>"_s;
const QString NotFound = u"InterBase library gds32.dll, fbclient.dll not found in the path. Please install "
                         u"InterBase to use this functionality"_s;

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// The TCP/IP database name of a file of the test server.
QString serverDatabase(const QString& file) {
    return env(testenv::Server) + u':' + env(testenv::Data) + u'/' + file;
}

// The branch items a table of TestTables gives: its active rows, in order.
QStringList expectedItems(const TestTable& table) {
    QStringList items;
    for (const TestBranch& row : TestBranches) {
        if (!row.active || QStringView(row.active) == u"N")
            continue;
        QString name = QString::fromUtf16(row.name);
        if (table.namePadding > 0)
            name = name.leftJustified(table.namePadding, u' ');
        items << QString::fromUtf16(row.code) + u" - "_s + name;
    }
    return items;
}

const TestTable& tableNamed(const QString& file) {
    for (const TestTable& table : TestTables) {
        if (QLatin1String(table.file) == file)
            return table;
    }
    qFatal("no test table %s", qPrintable(file));
}

// Settings of a database on the test server, written as a save writes them.
Settings serverSettings(const QString& file, const QString& filial, const QString& password = {}) {
    Settings values;
    values.LocRem = u"R"_s;
    values.Comp = u"0"_s;
    values.Servidor = env(testenv::Server);
    values.Protocolo = u"0"_s;
    values.CaminhoBanco = env(testenv::Data) + u'/' + file;
    values.Usuario = env(testenv::User);
    values.Senha = password.isEmpty() ? env(testenv::Password) : password;
    values.DiretorioGadgets = u"C:\\Gadgets\\"_s;
    values.Filial = filial;
    return values;
}

QString profileString(const QString& key) {
    wchar_t buffer[1024] = {};
    ::GetPrivateProfileStringW(L"Configuracoes", key.toStdWString().c_str(), L"<none>", buffer, 1024,
                               settingsFilePath().toStdWString().c_str());
    return QString::fromWCharArray(buffer);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of the settings file in the ANSI code page, as the gadgets'
// profile functions read it.
QByteArray ansi(const QString& text) {
    const std::wstring wide = text.toStdWString();
    const int size =
        ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// The child of clientLibraryLoadOrder: loads the client as the program
// does (a decoy folder searched before the system's, when given) and
// writes which library answered, or the error, to the report file.
int runLoadChild(const QString& decoys, const QString& report) {
    if (!decoys.isEmpty())
        ::SetDllDirectoryW(decoys.toStdWString().c_str());
    QString result;
    try {
        fb::load();
        const bool gds32 = ::GetModuleHandleW(L"gds32.dll") != nullptr;
        const bool fbclient = ::GetModuleHandleW(L"fbclient.dll") != nullptr;
        result = gds32 ? u"gds32.dll"_s : fbclient ? u"fbclient.dll"_s : u"<none>"_s;
    } catch (const ShownError& error) {
        result = error.text();
    }
    QFile out(report);
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.write(result.toUtf8());
    return 0;
}

// The child of missingClientIsTold: the dialog over a stored server database
// on a machine without any client library; the path changed (the list goes
// stale), the list entered twice, "Salvar" pressed. Writes the boxes' texts,
// one per line, to the report file.
int runDialogChild(const QString& report) {
    RecordingPlatform boxes;
    if (!initOrvantoResources().isEmpty())
        return 3;
    Settings values = serverSettings(u"utf8.fdb"_s, u"01"_s);
    SalvaIni(values);
    {
        TfrmConfig dialog(nullptr, values);
        auto* path = dialog.findChild<QLineEdit*>(u"edtCaminhoBanco"_s);
        path->setText(env(testenv::Data) + u"/win1252.fdb"_s);
        dialog.edtCaminhoBancoExit();
        dialog.ppbFiliaisEnter();
        dialog.ppbFiliaisEnter();
        dialog.btnSalvarClick();
    }
    QFile out(report);
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.write(boxes.texts().join(u'\n').toUtf8());
    return 0;
}

} // namespace

class TestWindowsDatabase : public QObject {
    Q_OBJECT

    QString m_deploy;

    // The environment without the deploy folder on the search path: Qt and
    // MinGW only, no client library. (Wine names the folder on its drive Z:,
    // which is the build machine's root.)
    QProcessEnvironment withoutShippedClient() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QStringList path = environment.value(u"PATH"_s).split(u';');
        path.removeIf([&](const QString& folder) {
            return QDir::cleanPath(QDir::fromNativeSeparators(folder))
                .endsWith(QDir::cleanPath(m_deploy), Qt::CaseInsensitive);
        });
        environment.insert(u"PATH"_s, path.join(u';'));
        return environment;
    }

    // Runs this program in a child mode and returns what it reported.
    static QString runChild(const QString& mode, const QString& argument,
                            const QProcessEnvironment& environment) {
        QTemporaryDir scratch;
        const QString report = scratch.filePath(u"report.txt"_s);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {mode, argument, report});
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            return u"<child failed: %1>"_s.arg(child.exitCode());
        return QString::fromUtf8(fileBytes(report));
    }

    // Tests the connection as a save does: the failure's text, or NoFailure.
    static QString connectionTest(Settings values) {
        SalvaIni(values);
        return ConectaBancoDados(values, false).value_or(NoFailure);
    }

private slots:
    void initTestCase() {
        QVERIFY2(!env(testenv::Server).isEmpty(), "run through orvanto_wine_database_host");
        m_deploy = QStringLiteral(ORVANTO_DEPLOY_DIR);
        QVERIFY2(QFile::exists(m_deploy + u"/fbclient.dll"_s), "deploy/ lacks the client");
        QVERIFY2(!QFile::exists(m_deploy + u"/firebird.conf"_s), "a firebird.conf ships beside the client");
        const QString artwork = initOrvantoResources();
        QVERIFY2(artwork.isEmpty(), qPrintable(artwork));
    }
    void init() { QDir(settingsFolder()).removeRecursively(); }
    void cleanupTestCase() { QDir(settingsFolder()).removeRecursively(); }

    // gds32.dll first, then fbclient.dll; a gds32.dll that does not load
    // (damaged, or built for another machine, as the 32-bit one many
    // machines carry) counts as not found, and the shipped client answers.
    // Each case in a process of its own: a loaded library stays loaded.
    void clientLibraryLoadOrder_data() {
        QTest::addColumn<QByteArray>("decoy"); // the bytes of a gds32.dll searched first; empty: none
        QTest::addColumn<bool>("shipped");     // the shipped client on the search path
        QTest::addColumn<QString>("answer");
        QFile client(QStringLiteral(ORVANTO_DEPLOY_DIR "/fbclient.dll"));
        QByteArray otherMachine = client.open(QIODevice::ReadOnly) ? client.readAll() : QByteArray();
        // The file header's machine field, as a 32-bit x86 library has it.
        if (otherMachine.size() > 0x40) {
            const quint32 pe = qFromLittleEndian<quint32>(otherMachine.constData() + 0x3c);
            otherMachine[pe + 4] = char(0x4c);
            otherMachine[pe + 5] = char(0x01);
        }
        QTest::newRow("shipped client") << QByteArray() << true << u"fbclient.dll"_s;
        QTest::newRow("damaged gds32.dll") << QByteArray(4096, 'x') << true << u"fbclient.dll"_s;
        QTest::newRow("gds32.dll of another machine") << otherMachine << true << u"fbclient.dll"_s;
        QTest::newRow("no client at all") << QByteArray() << false << NotFound;
    }
    void clientLibraryLoadOrder() {
        QFETCH(QByteArray, decoy);
        QFETCH(bool, shipped);
        QFETCH(QString, answer);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        QString decoys;
        if (!decoy.isEmpty()) {
            decoys = QDir::toNativeSeparators(scratch.filePath(u"decoys"_s));
            QVERIFY(QDir().mkpath(decoys));
            QFile file(decoys + u"\\gds32.dll"_s);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(decoy) == decoy.size());
        }
        const QProcessEnvironment environment =
            shipped ? QProcessEnvironment::systemEnvironment() : withoutShippedClient();
        QCOMPARE(runChild(u"--load-child"_s, decoys, environment), answer);
    }

    // No client library on the machine: the dialog tells the user so once,
    // naming the libraries tried, when the list is used; the save stops at
    // the branch check, with that reason under its warning.
    void missingClientIsTold() {
        QCOMPARE(runChild(u"--dialog-child"_s, QString(), withoutShippedClient()),
                 NotFound + u"\nSelecione a Filial em que será validada a senha!\r\n\r\n"_s + NotFound);
    }

    // The branch list's query over TCP/IP with Srp, in every shape of
    // table: active rows only, in order, accents exact whatever the
    // database's character set, a CHAR name with its padding.
    void branchesOfEveryShape_data() {
        QTest::addColumn<QString>("file");
        for (const TestTable& table : TestTables)
            QTest::newRow(table.file) << QString::fromLatin1(table.file);
    }
    void branchesOfEveryShape() {
        QFETCH(QString, file);
        try {
            readBranches(file);
        } catch (const ShownError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

private:
    void readBranches(const QString& file) {
        TDatabase database;
        TTransaction transaction;
        database.DatabaseName = serverDatabase(file);
        database.Params = ConnectionParams(env(testenv::User), env(testenv::Password));
        database.DefaultTransaction = &transaction;
        TQuery query(&database);
        query.SQL = BranchQuery;
        query.Open();
        QStringList items;
        for (query.First(); !query.Eof(); query.Next())
            items << query.FieldByName(u"CODEMPRESA"_s) + u" - "_s + query.FieldByName(u"NOMEEMPRESA"_s);
        QCOMPARE(items, expectedItems(tableNamed(file)));
        QVERIFY(query.Locate(u"CODEMPRESA"_s, u"04"_s));
        QVERIFY(!query.Locate(u"CODEMPRESA"_s, u"02"_s)); // inactive: not in the list
        database.Close();
    }

private slots:

    // The dialog opened over a stored server database: its list read at
    // the opening with the stored branch selected, and "Salvar" storing that
    // branch after a connection test that passes silently. A stored branch
    // the database lacks stops the save at the branch check.
    void dialogListsAndSavesTheBranch_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("selected"); // empty: none, and the save warns
        QTest::newRow("UTF8 database") << u"utf8.fdb"_s << u"04"_s << u"04 - Filial Açaí – Belém"_s;
        QTest::newRow("WIN1252 database") << u"win1252.fdb"_s << u"09"_s << u"09 - Loja Ñandú € Ünterwald"_s;
        QTest::newRow("CHAR code, NOT NULL")
            << u"char-not-null.fdb"_s << u"01"_s << u"01 - Matriz São Paulo"_s;
        QTest::newRow("padded CHAR name")
            << u"narrow-char-name.fdb"_s << u"04"_s << u"04 - Filial Açaí – Belém"_s.leftJustified(35, u' ');
        QTest::newRow("inactive branch stored") << u"utf8.fdb"_s << u"02"_s << QString();
        QTest::newRow("branch the database lacks") << u"win1252.fdb"_s << u"07"_s << QString();
    }
    void dialogListsAndSavesTheBranch() {
        QFETCH(QString, file);
        QFETCH(QString, stored);
        QFETCH(QString, selected);
        RecordingPlatform boxes;
        Settings values = serverSettings(file, stored);
        SalvaIni(values);
        const QByteArray before = fileBytes(settingsFilePath());
        TfrmConfig dialog(nullptr, values); // loads itself as it is built
        auto* list = dialog.findChild<QComboBox*>(u"ppbFiliais"_s);
        QVERIFY(list);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
        QCOMPARE(shown, expectedItems(tableNamed(file)));
        QCOMPARE(list->currentText(), selected);

        dialog.btnSalvarClick();
        if (selected.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList{u"Selecione a Filial em que será validada a senha!"_s});
            QCOMPARE(fileBytes(settingsFilePath()), before);
            return;
        }
        QCOMPARE(boxes.texts(), QStringList()); // the connection test passed
        QCOMPARE(profileString(u"Filial"_s), stored);
        QCOMPARE(profileString(u"CaminhoBanco"_s), values.CaminhoBanco);
        QCOMPARE(profileString(u"Servidor"_s), env(testenv::Server));
    }

    // The connection test as every save ends: silent when it passes, else
    // the client's own text (the dialog puts its own words before it).
    void connectionTestTexts_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("failure"); // its first line; NoFailure when it passes
        QTest::newRow("passes") << env(testenv::Server) << u"utf8.fdb"_s << QString() << NoFailure;
        QTest::newRow("wrong password")
            << env(testenv::Server) << u"utf8.fdb"_s << u"errada"_s
            << u"Your user name and password are not defined. Ask your database administrator to set up a "
               u"Firebird login"_s;
        QTest::newRow("closed port") << env(testenv::Closed) << u"utf8.fdb"_s << QString()
                                     << u"Unable to complete network request to host \"127.0.0.1\"."_s;
        QTest::newRow("missing file") << env(testenv::Server) << u"nao-existe.fdb"_s << QString()
                                      << u"I/O error during \"open\" operation for file \"%1\""_s.arg(
                                             env(testenv::Data) + u"/nao-existe.fdb"_s);
    }
    void connectionTestTexts() {
        QFETCH(QString, server);
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, failure);
        Settings values = serverSettings(file, u"01"_s, password);
        values.Servidor = server;
        const QString text = connectionTest(values);
        QCOMPARE(text.section(u"\r\n"_s, 0, 0), failure);
        QVERIFY(!BancoGadgets && !TransacGadgets);
        if (failure == u"I/O error during \"open\" operation for file \"%1\""_s.arg(env(testenv::Data) +
                                                                                    u"/nao-existe.fdb"_s))
            QCOMPARE(text.section(u"\r\n"_s, 1),
                     u"Error while trying to open file\r\nNo such file or directory"_s);
    }

    // A server that takes the connection and never answers: given up after
    // the client's connect time-out, or after the opening's own bound when
    // that comes first, with the same texts as on Linux.
    void silentServerIsGivenUp_data() {
        QTest::addColumn<int>("connectSeconds");
        QTest::addColumn<int>("attachMs");
        QTest::addColumn<QString>("failure"); // empty: the client's own text
        QTest::newRow("client's connect time-out") << 1 << 25000 << QString();
        QTest::newRow("opening's own bound") << 15 << 1000
                                             << u"O banco de dados não respondeu em 1 segundo. Verifique se "
                                                u"o servidor está ligado e se a rede "
                                                u"até ele funciona, e tente de novo."_s;
    }
    void silentServerIsGivenUp() {
        QFETCH(int, connectSeconds);
        QFETCH(int, attachMs);
        QFETCH(QString, failure);
        const auto bounds = std::tuple{fb::ConnectTimeout, AttachTimeout, CancelGrace};
        auto restore =
            qScopeGuard([&] { std::tie(fb::ConnectTimeout, AttachTimeout, CancelGrace) = bounds; });
        fb::ConnectTimeout = std::chrono::seconds(connectSeconds);
        AttachTimeout = std::chrono::milliseconds(attachMs);
        CancelGrace = std::chrono::milliseconds(200);
        Settings values = serverSettings(u"utf8.fdb"_s, u"01"_s);
        values.Servidor = env(testenv::Silent);
        QElapsedTimer waited;
        waited.start();
        const QString text = connectionTest(values);
        const qint64 elapsed = waited.elapsed();
        if (failure.isEmpty())
            QVERIFY2(text != NoFailure && !text.isEmpty(), qPrintable(text));
        else
            QCOMPARE(text, failure);
        // Within the bound that ended it, far below the client's own 180 s.
        QVERIFY2(elapsed < std::max<qint64>(connectSeconds * 1000, attachMs) + 10000,
                 qPrintable(QString::number(elapsed)));
        QVERIFY(!BancoGadgets && !TransacGadgets);
    }

    // The whole save as a user makes it, in the installed program on the
    // real platform: "Configurações" clicked, the server's database typed as
    // "server:path" into the path field, the password and its confirmation
    // typed, a gadgets folder with an accent, Enter from field to field down
    // to the branch list (read from
    // the server through the shipped client), a branch picked with the
    // arrow key, "Salvar" clicked. The connection test passes silently, the
    // dialog closes, and the file holds the values in the ANSI code page.
    void realSaveFlowWithTheShippedClient() {
        const QString path = env(testenv::Data) + u"/win1252.fdb"_s;
        // Installed as a user installs it: the client is the one the
        // installer put beside the program.
        const QString folder = u"C:\\OrvantoBanco"_s;
        QProcess setup;
        setup.start(QDir::toNativeSeparators(QStringLiteral(ORVANTO_INSTALLER)),
                    {u"/S"_s, u"/D="_s + folder});
        QVERIFY(setup.waitForFinished(180000));
        QCOMPARE(setup.exitCode(), 0);
        auto removeInstallation = qScopeGuard([&] {
            QProcess::execute(folder + u"\\Desinstalar.exe"_s, {u"/S"_s, u"_?="_s + folder});
            QDir(folder).removeRecursively();
        });
        QVERIFY(QFile::exists(folder + u"\\fbclient.dll"_s));
        QVERIFY(QFile::exists(folder + u"\\licencas\\cliente-do-banco.txt"_s));
        QVERIFY(!QFile::exists(folder + u"\\firebird.conf"_s));
        Program program;
        QVERIFY(program.start(folder + u"\\orvanto.exe"_s));
        auto closeProgram = qScopeGuard([&] { program.closeAndWait(); });
        program.click(532, 178); // "Configurações"
        const HWND dialog = waitForOtherWindow(program.process.dwProcessId, program.window);
        QVERIFY2(dialog, "the settings dialog did not open");
        QTest::qWait(500);
        // The path field has the focus.
        retype(env(testenv::Server) + u':' + path);
        pressKey(VK_RETURN); // to the user, with the server split off
        retype(env(testenv::User));
        pressKey(VK_RETURN);
        retype(env(testenv::Password));
        pressKey(VK_RETURN);
        retype(env(testenv::Password));
        pressKey(VK_RETURN); // the gadgets page, its folder
        retype(u"C:\\Gadgets da Região"_s);
        pressKey(VK_RETURN); // the branch list, read now
        QTest::qWait(1000);
        pressKey(VK_DOWN);        // 01
        pressKey(VK_DOWN);        // 04
        clickIn(dialog, 89, 363); // "Salvar"
        QElapsedTimer waited;
        waited.start();
        while (::IsWindow(dialog) && ::IsWindowVisible(dialog) && waited.elapsed() < 30000)
            QTest::qWait(100);
        QVERIFY2(!::IsWindowVisible(dialog),
                 "the dialog stayed open (a warning or the connection test's box)");
        closeProgram.dismiss();
        QCOMPARE(program.closeAndWait(), DWORD(0));

        // A server typed with its port before the path is kept in the path
        // (the compact form, Comp 1), as the gadgets read it.
        const QString server = env(testenv::Server);
        const QByteArray expected =
            ansi(u"[Configuracoes]\r\n"
                 u"LocRem          =L\r\n"
                 u"Comp            =1\r\n"
                 u"Servidor        =%1\r\n"
                 u"Protocolo       =-1\r\n"
                 u"CaminhoBanco    =%1:%2\r\n"
                 u"Usuario         =%3\r\n"
                 u"Senha           =%4\r\n"
                 u"DiretorioGadgets=C:\\Gadgets da Região\\\r\n"
                 u"ModoPainel      =\r\n"
                 u"Filial          =04\r\n"_s.arg(server, path, env(testenv::User), env(testenv::Password)));
        QCOMPARE(fileBytes(settingsFilePath()), expected);
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--load-child") {
        QCoreApplication app(argc, argv);
        return runLoadChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 4 && QByteArray(argv[1]) == "--dialog-child") {
        QApplication app(argc, argv);
        setUpOrvantoProcess(app);
        return runDialogChild(QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    setUpOrvantoProcess(app);
    TestWindowsDatabase test;
    const int status = QTest::qExec(&test, argc, argv);
    // A given-up call may still be inside the client: the end would then
    // go at once with success, hiding the failures.
    if (status != 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

#include "tst_windowsdatabase.moc"
