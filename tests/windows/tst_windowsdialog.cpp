// The settings dialog of the Windows build with Windows' own choosers and
// code page: a picked file is shown and stored with backslashes, and a
// value the ANSI code page cannot hold is refused before anything is
// written. Run under Wine.

#include "../support/RecordingPlatform.h"
#include "config_dialog/TfrmConfig.h"
#include "platform/QtPlatform.h"
#include "settings/Settings.h"
#include "settings/ShownError.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <windows.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A settings file as another program left it, to see that a refused save
// leaves it byte for byte.
const QByteArray Stored = "[Configuracoes]\r\nUsuario         =SYSDBA\r\n[Tarvelo]\r\nTop=10\r\n";

void writeStored() {
    QDir().mkpath(settingsFolder());
    QFile file(settingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Stored);
}

// The visible dialogs of this process that Qt did not make (the system's).
HWND systemDialog() {
    struct Search {
        HWND found = nullptr;
    } search;
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (owner == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
                QString::fromWCharArray(name) == u"#32770") {
                reinterpret_cast<Search*>(context)->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Types a file name into the system's open-file dialog and confirms it.
bool answerFileDialog(const QString& path) {
    QElapsedTimer waited;
    waited.start();
    HWND dialog = nullptr;
    while (!(dialog = systemDialog()) && waited.elapsed() < 20000)
        QTest::qWait(100);
    if (!dialog)
        return false;
    // The file name box: the first edit field of the dialog.
    HWND edit = nullptr;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM context) -> BOOL {
            wchar_t name[64] = {};
            ::GetClassNameW(child, name, 64);
            if (QString::fromWCharArray(name) == u"Edit") {
                *reinterpret_cast<HWND*>(context) = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&edit));
    if (!edit)
        return false;
    const std::wstring text = path.toStdWString();
    ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(::GetDlgItem(dialog, IDOK)));
    return true;
}

} // namespace

class TestWindowsDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setStandardPlatform(&m_desktop); }
    void init() { QDir(settingsFolder()).removeRecursively(); }
    void cleanupTestCase() {
        QDir(settingsFolder()).removeRecursively();
        QDir(u"C:\\Dados"_s).removeRecursively();
        setStandardPlatform(nullptr);
    }

    // The system's chooser, picked in: the field shows the path with
    // backslashes, and the save stores it so, as the gadgets read it.
    void pickedFileIsShownAndStoredWithBackslashes() {
        QVERIFY(QDir().mkpath(u"C:\\Dados"_s));
        QFile base(u"C:\\Dados\\base.fdb"_s);
        QVERIFY(base.open(QIODevice::WriteOnly));
        base.close();
        Settings values;
        TfrmConfig dialog(nullptr, values);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = answerFileDialog(u"C:\\Dados\\base.fdb"_s); });
        auto* button = dialog.findChild<QToolButton*>(u"spbCaminhoBanco"_s);
        QVERIFY(button);
        button->click(); // returns once the chooser has closed
        QVERIFY2(answered, "no open-file dialog of the system");
        auto* field = dialog.findChild<QLineEdit*>(u"edtCaminhoBanco"_s);
        QCOMPARE(field->text(), u"C:\\Dados\\base.fdb"_s);

        values.CaminhoBanco = field->text();
        SalvaIni(values);
        QVERIFY2(fileBytes(settingsFilePath()).contains("CaminhoBanco    =C:\\Dados\\base.fdb\r\n"),
                 fileBytes(settingsFilePath()).constData());
    }

    // "Łukasz" has no letter of code page 1252 for its "Ł": Windows would
    // store "Lukasz". The save is refused naming the field, and the file is
    // left as it was.
    void valueOutsideTheCodePageIsRefused_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("user")
            << u"edtUsuario"_s << u"Łukasz"_s
            << u"O campo \"Usuário (Banco de Dados)\" tem caracteres que o Windows não consegue "
               "gravar no arquivo de configurações: Ł.\r\nTroque-os e salve de novo."_s;
        QTest::newRow("password, letters not shown") << u"edtSenha"_s << u"senhał"_s
                                                     << u"O campo \"Senha (Banco de Dados)\" tem caracteres "
                                                        u"que o Windows não consegue gravar no arquivo "
                                                        "de configurações.\r\nTroque-os e salve de novo."_s;
        QTest::newRow("gadgets folder")
            << u"edtPasta"_s << u"C:\\Gadgets ⇒ VUX"_s
            << u"O campo \"Pasta das Gadgets\" tem caracteres que o Windows não "
               "consegue gravar no arquivo de configurações: ⇒.\r\nTroque-os e salve "
               "de novo."_s;
    }
    void valueOutsideTheCodePageIsRefused() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        writeStored();
        RecordingPlatform recorder;
        Settings values;
        values.Usuario = u"SYSDBA"_s;
        const Settings before = values;
        TfrmConfig dialog(nullptr, values);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto set = [&](const QString& name, const QString& text) {
            auto* edit = dialog.findChild<QLineEdit*>(name);
            QVERIFY(edit);
            edit->setText(text);
        };
        set(u"edtPasta"_s, u"C:\\Gadgets"_s);
        set(u"edtCaminhoBanco"_s, u"C:\\Dados\\base.fdb"_s);
        set(u"edtUsuario"_s, u"SYSDBA"_s);
        set(u"edtSenha"_s, u"masterkey"_s);
        set(u"edtConfSenha"_s, u"masterkey"_s);
        set(field, value);
        if (field == u"edtSenha")
            set(u"edtConfSenha"_s, value);
        dialog.findChild<QPushButton*>(u"btnSalvar"_s)->click();
        QCOMPARE(recorder.texts(), QStringList{message});
        QCOMPARE(recorder.messages.first().kind, MessageKind::Warning);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), dialog.findChild<QWidget*>(field));
        QCOMPARE(fileBytes(settingsFilePath()), Stored);
        QCOMPARE(values.Usuario, before.Usuario); // the values in memory stay too
    }

    // The store itself refuses such a value too, whoever calls it, and
    // writes nothing.
    void storeRefusesValueOutsideTheCodePage() {
        writeStored();
        Settings values;
        values.Usuario = u"Łukasz"_s;
        values.Filial = u"01"_s;
        QString text;
        try {
            SalvaIni(values);
        } catch (const ShownError& error) {
            text = error.text();
        }
        QCOMPARE(
            text,
            u"Unable to write to C:\\TempVUX\\ConfigGadGet.Ini.\r\nO valor de Usuario tem caracteres que "
            "o Windows não consegue gravar no arquivo de configurações: Ł. Nada foi gravado."_s);
        QCOMPARE(fileBytes(settingsFilePath()), Stored);
        // What code page 1252 holds is stored as the gadgets read it.
        values.Usuario = u"João Ñandú"_s;
        SalvaIni(values);
        QVERIFY(fileBytes(settingsFilePath())
                    .contains("Usuario         =Jo\xe3o \xd1"
                              "and\xfa\r\n"));
    }

    // A save that fails names every path in one form, with backslashes.
    void failureNamesPathsWithBackslashes() {
        writeStored();
        QVERIFY(::SetFileAttributesW(L"C:\\TempVUX\\ConfigGadGet.Ini", FILE_ATTRIBUTE_READONLY));
        Settings values;
        values.Usuario = u"SYSDBA2"_s;
        QString text;
        try {
            SalvaIni(values);
        } catch (const ShownError& error) {
            text = error.text();
        }
        ::SetFileAttributesW(L"C:\\TempVUX\\ConfigGadGet.Ini", FILE_ATTRIBUTE_NORMAL);
        QVERIFY2(text.contains(u"C:\\TempVUX\\ConfigGadGet.Ini"), qPrintable(text));
        QVERIFY2(!text.contains(u'/'), qPrintable(text));
    }

private:
    QtPlatform m_desktop;
};

QTEST_MAIN(TestWindowsDialog)
#include "tst_windowsdialog.moc"
