// The Windows installer and its uninstaller, run as a user runs them (silent
// with /S, and clicked through), against folders that hold the user's own
// files and against a running program. Run under Wine.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTest>

#include <windows.h>

#include <tlhelp32.h>

using namespace Qt::StringLiterals;

namespace {

const QString Root = u"C:\\OrvantoTeste"_s;
constexpr DWORD NotEnded = DWORD(-2);
constexpr DWORD ExitRunning = 3, ExitFolder = 4, ExitNotReplaced = 5;

QString native(const char* path) {
    return QDir::toNativeSeparators(QString::fromUtf8(path));
}

// Every file under a folder, by its path inside it, with its content's digest.
QMap<QString, QByteArray> filesIn(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray digest = "(unreadable)";
        if (file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        files.insert(QDir(folder).relativeFilePath(path), digest);
    }
    return files;
}

QStringList foldersIn(const QString& folder) {
    QStringList folders;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << QDir(folder).relativeFilePath(it.next());
    folders.sort();
    return folders;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A process of ours, ended when the object goes.
struct Process {
    PROCESS_INFORMATION info{};
    ~Process() {
        if (info.hProcess) {
            ::TerminateProcess(info.hProcess, 1);
            ::WaitForSingleObject(info.hProcess, 5000);
            ::CloseHandle(info.hThread);
            ::CloseHandle(info.hProcess);
        }
    }
    bool start(const QString& commandLine) {
        std::wstring command = commandLine.toStdWString();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        return ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &info) != 0;
    }
    // Its exit status once it ended (within the bound), else NotEnded.
    DWORD wait(int milliseconds = 120000) {
        // Messages go on meanwhile: the tests' own windows must not block Wine.
        QElapsedTimer waited;
        waited.start();
        while (::WaitForSingleObject(info.hProcess, 50) == WAIT_TIMEOUT) {
            if (waited.elapsed() > milliseconds)
                return NotEnded;
            QCoreApplication::processEvents();
        }
        DWORD status = NotEnded;
        ::GetExitCodeProcess(info.hProcess, &status);
        return status;
    }
};

DWORD run(const QString& commandLine) {
    Process process;
    if (!process.start(commandLine))
        return DWORD(-1);
    const DWORD status = process.wait();
    ::CloseHandle(process.info.hThread);
    ::CloseHandle(process.info.hProcess);
    process.info = {};
    return status;
}

DWORD install(const QString& folder, const QString& options = u"/S"_s) {
    return run(u"\"%1\" %2 /D=%3"_s.arg(native(ORVANTO_INSTALLER), options, folder));
}

// The uninstaller copies itself to the temporary folder, starts that copy
// and ends: the copy is found as its child.
DWORD childOf(DWORD parent) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    DWORD child = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !child;
         more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == parent)
            child = entry.th32ProcessID;
    ::CloseHandle(snapshot);
    return child;
}

// Starts the uninstaller and gives its working copy, to wait for.
bool startUninstaller(const QString& folder, const QString& options, Process& working) {
    Process first;
    if (!first.start(u"\"%1\\Desinstalar.exe\" %2"_s.arg(folder, options)))
        return false;
    const DWORD started = first.info.dwProcessId;
    if (first.wait(30000) == NotEnded)
        return false;
    const DWORD child = childOf(started);
    working.info.hProcess =
        child ? ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, child)
              : nullptr;
    working.info.dwProcessId = child;
    return working.info.hProcess != nullptr;
}

DWORD uninstall(const QString& folder) {
    Process working;
    if (!startUninstaller(folder, u"/S"_s, working))
        return DWORD(-1);
    return working.wait();
}

QMap<QString, QByteArray> deployedFiles() {
    QMap<QString, QByteArray> files = filesIn(native(ORVANTO_DEPLOY_DIR));
    return files;
}

QStringList installedNames(const QString& folder) {
    QStringList names = filesIn(folder).keys();
    names.sort();
    return names;
}

QStringList expectedNames() {
    QStringList names = deployedFiles().keys();
    names << u"Desinstalar.exe"_s;
    names.sort();
    return names;
}

std::optional<DWORD> uninstallValue(const wchar_t* name) {
    DWORD value = 0, size = sizeof value;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE,
                       L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanto", name,
                       RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// The visible top-level windows of a process, and every text inside one.
QList<HWND> windowsOf(DWORD process) {
    struct Search {
        DWORD process;
        QList<HWND> found;
    } search{process, {}};
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == s->process && ::IsWindowVisible(window))
                s->found << window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Asked of the window itself: the text of another process's edit field
// is not its caption.
QString textOf(HWND window) {
    wchar_t text[4096] = {};
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                               2000, &copied))
        return {};
    return QString::fromWCharArray(text, int(std::min<DWORD_PTR>(copied, 4095)));
}

QString allTextsOf(HWND window) {
    QString texts = textOf(window);
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM context) -> BOOL {
            if (::IsWindowVisible(child))
                *reinterpret_cast<QString*>(context) += u'\n' + textOf(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// Waits (30 s at most) for a window of the process showing a text.
HWND waitForWindowWith(DWORD process, const QString& text) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        for (HWND window : windowsOf(process))
            if (allTextsOf(window).contains(text))
                return window;
        QTest::qWait(200);
    }
    return nullptr;
}

void press(HWND window, int button) {
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), LPARAM(::GetDlgItem(window, button)));
}

// The deployed program, started from an installation as the Start menu
// starts it; waits (20 s at most) for its window.
bool startProgram(const QString& folder, Process& program) {
    if (!program.start(u"\"%1\\orvanto.exe\""_s.arg(folder)))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        for (HWND window : windowsOf(program.info.dwProcessId))
            if (textOf(window) == u"Orvanto")
                return true;
        QTest::qWait(200);
    }
    return false;
}

} // namespace

class TestWindowsInstaller : public QObject {
    Q_OBJECT

private slots:
    void init() { QDir(Root).removeRecursively(); }
    void cleanupTestCase() { QDir(Root).removeRecursively(); }

    // Installed, the user's files put beside the program, uninstalled: the
    // program's files and the folders left empty go, the user's stay.
    void uninstallRemovesOnlyWhatWasInstalled() {
        const QString folder = Root + u"\\Novo"_s;
        QCOMPARE(install(folder), DWORD(0));
        QCOMPARE(installedNames(folder), expectedNames());
        // What is installed is what was built.
        const auto deployed = deployedFiles();
        const auto installed = filesIn(folder);
        for (auto it = deployed.begin(); it != deployed.end(); ++it)
            QCOMPARE(installed.value(it.key()), it.value());
        qint64 bytes = 0;
        for (const QFileInfo& file : QDir(native(ORVANTO_DEPLOY_DIR)).entryInfoList(QDir::Files))
            bytes += file.size();
        QVERIFY(uninstallValue(L"EstimatedSize").value_or(0) >= bytes / 1024);

        QVERIFY(writeFile(folder + u"\\planilha.xlsx"_s, "valores"));
        QVERIFY(writeFile(folder + u"\\platforms\\anotacao.txt"_s, "minha"));
        QVERIFY(writeFile(folder + u"\\Dados\\base.fdb"_s, "banco"));
        QCOMPARE(uninstall(folder), DWORD(0));
        QCOMPARE(installedNames(folder),
                 (QStringList{u"Dados/base.fdb"_s, u"planilha.xlsx"_s, u"platforms/anotacao.txt"_s}));
        QCOMPARE(foldersIn(folder), (QStringList{u"Dados"_s, u"platforms"_s}));
        QVERIFY(!uninstallValue(L"EstimatedSize"));

        // Without the user's files, nothing is left at all.
        QCOMPARE(install(Root + u"\\Vazio"_s), DWORD(0));
        QCOMPARE(uninstall(Root + u"\\Vazio"_s), DWORD(0));
        QVERIFY(!QFileInfo::exists(Root + u"\\Vazio"_s));
    }

    // A folder holding other files is no place for the program: refused
    // before anything is written (silently: status 4).
    void installRefusesAFolderOfOtherFiles() {
        const QString folder = Root + u"\\Dados"_s;
        QVERIFY(writeFile(folder + u"\\base.fdb"_s, "banco"));
        QVERIFY(writeFile(folder + u"\\platforms\\leiame.txt"_s, "meu"));
        const auto before = filesIn(folder);
        QCOMPARE(install(folder), ExitFolder);
        QCOMPARE(filesIn(folder), before);
        QCOMPARE(foldersIn(folder), QStringList{u"platforms"_s});
        QVERIFY(!uninstallValue(L"EstimatedSize"));
    }

    // While the program runs from the installation, a re-install and an
    // uninstall change nothing and say so (status 3); once it has ended,
    // both go through.
    void runningProgramStopsReinstallAndUninstall() {
        const QString folder = Root + u"\\Rodando"_s;
        QCOMPARE(install(folder), DWORD(0));
        QVERIFY(writeFile(folder + u"\\qt.conf"_s, "alterado")); // a re-install would put it back
        const auto before = filesIn(folder);
        {
            Process program;
            QVERIFY(startProgram(folder, program));
            QCOMPARE(install(folder), ExitRunning);
            QCOMPARE(filesIn(folder), before);
            QCOMPARE(uninstall(folder), ExitRunning);
            QCOMPARE(filesIn(folder), before);
            QCOMPARE(::WaitForSingleObject(program.info.hProcess, 0), DWORD(WAIT_TIMEOUT)); // still running
        }
        QCOMPARE(install(folder), DWORD(0));
        QCOMPARE(filesIn(folder).value(u"qt.conf"_s), deployedFiles().value(u"qt.conf"_s));
        QCOMPARE(uninstall(folder), DWORD(0));
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A file that cannot be replaced (held open by another program) leaves
    // every file of the earlier installation as it was (status 5).
    void reinstallReplacesEveryFileOrNone() {
        const QString folder = Root + u"\\Preso"_s;
        QCOMPARE(install(folder), DWORD(0));
        QVERIFY(writeFile(folder + u"\\qt.conf"_s, "alterado"));
        const auto before = filesIn(folder);
        const QStringList foldersBefore = foldersIn(folder);
        // The last file the installer would replace, held without sharing.
        const std::wstring held = (folder + u"\\Desinstalar.exe"_s).toStdWString();
        const HANDLE file = ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(file != INVALID_HANDLE_VALUE);
        const DWORD status = install(folder);
        ::CloseHandle(file);
        QCOMPARE(status, ExitNotReplaced);
        QCOMPARE(filesIn(folder), before);
        QCOMPARE(foldersIn(folder), foldersBefore);
        QCOMPARE(uninstall(folder), DWORD(0));
    }

    // Clicked through: a folder of other files is refused with its reason,
    // and the installer stays on the folder's page; cancelled, it leaves
    // the folder as it was.
    void interactiveInstallExplainsARefusedFolder() {
        const QString folder = Root + u"\\Planilhas"_s;
        QVERIFY(writeFile(folder + u"\\contas.xlsx"_s, "valores"));
        const auto before = filesIn(folder);
        Process setup;
        QVERIFY(setup.start(u"\"%1\" /D=%2"_s.arg(native(ORVANTO_INSTALLER), folder)));
        HWND window = waitForWindowWith(setup.info.dwProcessId, u"Orvanto"_s);
        QVERIFY2(window, "no installer window");
        press(window, IDOK); // past the components
        QVERIFY2(waitForWindowWith(setup.info.dwProcessId, folder), "no folder page");
        press(window, IDOK); // "Instalar"
        HWND box = waitForWindowWith(setup.info.dwProcessId, u"já contém arquivos"_s);
        QVERIFY2(box, "no reason shown");
        QVERIFY2(allTextsOf(box).contains(u"não é uma instalação do Orvanto"_s), qPrintable(allTextsOf(box)));
        press(box, IDOK);
        QVERIFY2(waitForWindowWith(setup.info.dwProcessId, folder), "not back on the folder page");
        press(window, IDCANCEL);
        QVERIFY(setup.wait(30000) != NotEnded);
        QCOMPARE(filesIn(folder), before);
    }

    // Clicked through over a running program: asked to close it, the user
    // does and retries, and the installation goes through.
    void interactiveReinstallRetriesOnceTheProgramIsClosed() {
        const QString folder = Root + u"\\Repetir"_s;
        QCOMPARE(install(folder), DWORD(0));
        QVERIFY(writeFile(folder + u"\\qt.conf"_s, "alterado"));
        Process program;
        QVERIFY(startProgram(folder, program));
        Process setup;
        QVERIFY(setup.start(u"\"%1\" /D=%2"_s.arg(native(ORVANTO_INSTALLER), folder)));
        HWND window = waitForWindowWith(setup.info.dwProcessId, u"Orvanto"_s);
        QVERIFY2(window, "no installer window");
        press(window, IDOK);
        QVERIFY2(waitForWindowWith(setup.info.dwProcessId, folder), "no folder page");
        press(window, IDOK);
        HWND question = waitForWindowWith(setup.info.dwProcessId, u"Feche-os e clique em Repetir"_s);
        QVERIFY2(question, "no question about the running program");
        QCOMPARE(filesIn(folder).value(u"qt.conf"_s),
                 QCryptographicHash::hash("alterado", QCryptographicHash::Sha256));
        ::TerminateProcess(program.info.hProcess, 0);
        ::WaitForSingleObject(program.info.hProcess, 5000);
        press(question, IDRETRY);
        QElapsedTimer waited;
        waited.start();
        while (::WaitForSingleObject(setup.info.hProcess, 0) == WAIT_TIMEOUT && waited.elapsed() < 60000) {
            if (::IsWindowEnabled(::GetDlgItem(window, IDOK)))
                press(window, IDOK); // "Fechar", once the files are in
            QTest::qWait(300);
        }
        QCOMPARE(setup.wait(1000), DWORD(0));
        QCOMPARE(filesIn(folder).value(u"qt.conf"_s), deployedFiles().value(u"qt.conf"_s));
        QCOMPARE(uninstall(folder), DWORD(0));
    }

    // Clicked through: the user's file stays, and the last page says what
    // is kept.
    void interactiveUninstallSaysWhatIsKept() {
        const QString folder = Root + u"\\Clicado"_s;
        QCOMPARE(install(folder), DWORD(0));
        QVERIFY(writeFile(folder + u"\\planilha.xlsx"_s, "valores"));
        Process working;
        QVERIFY(startUninstaller(folder, QString(), working));
        HWND window = waitForWindowWith(working.info.dwProcessId, u"Desinstalar"_s);
        QVERIFY2(window, "no uninstaller window");
        press(window, IDOK); // "Desinstalar"
        window = waitForWindowWith(working.info.dwProcessId, u"Foram mantidas"_s);
        QVERIFY2(window, "no last page");
        const QString texts = allTextsOf(window);
        QVERIFY2(texts.contains(u"C:\\TempVUX"), qPrintable(texts));
        QVERIFY2(texts.contains(u"C:\\Morvelt\\Gadgets VUX"), qPrintable(texts));
        QVERIFY2(texts.contains(u"não foram instalados pelo Orvanto"), qPrintable(texts));
        press(window, IDOK); // "Terminar"
        QCOMPARE(working.wait(), DWORD(0));
        QCOMPARE(installedNames(folder), QStringList{u"planilha.xlsx"_s});
    }

    // Clicked through while the program runs: the user is asked, in
    // Portuguese, to close it; cancelling changes nothing.
    void interactiveUninstallAsksToCloseTheProgram() {
        const QString folder = Root + u"\\Aberto"_s;
        QCOMPARE(install(folder), DWORD(0));
        const auto before = filesIn(folder);
        Process program;
        QVERIFY(startProgram(folder, program));
        Process working;
        QVERIFY(startUninstaller(folder, QString(), working));
        HWND window = waitForWindowWith(working.info.dwProcessId, u"Desinstalar"_s);
        QVERIFY2(window, "no uninstaller window");
        press(window, IDOK);
        HWND question = waitForWindowWith(working.info.dwProcessId, u"Feche-os e clique em Repetir"_s);
        QVERIFY2(question, "no question about the running program");
        QVERIFY2(allTextsOf(question).contains(folder + u"\\orvanto.exe"_s),
                 qPrintable(allTextsOf(question)));
        press(question, IDCANCEL);
        // The run stops without removing anything; its "Fechar" ends it.
        QElapsedTimer waited;
        waited.start();
        while (::WaitForSingleObject(working.info.hProcess, 0) == WAIT_TIMEOUT && waited.elapsed() < 30000) {
            for (HWND shown : windowsOf(working.info.dwProcessId))
                press(shown, IDCANCEL);
            QTest::qWait(300);
        }
        QCOMPARE(working.wait(1000), ExitRunning);
        QCOMPARE(filesIn(folder), before);
    }
};

QTEST_GUILESS_MAIN(TestWindowsInstaller)
#include "tst_windowsinstaller.moc"
