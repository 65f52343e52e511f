#include "settings/Settings.h"

#include "settings/AtomicWrite.h"
#include "settings/IniFile.h"
#include "settings/ShownError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <clocale>
#include <langinfo.h>
#include <sys/stat.h>
#endif

namespace {
// The ten keys in the order a save writes them, with the value each holds.
constexpr std::pair<const char*, QString Settings::*> Keys[] = {
    {"LocRem", &Settings::LocRem},
    {"Comp", &Settings::Comp},
    {"Servidor", &Settings::Servidor},
    {"Protocolo", &Settings::Protocolo},
    {"CaminhoBanco", &Settings::CaminhoBanco},
    {"Usuario", &Settings::Usuario},
    {"Senha", &Settings::Senha},
    {"DiretorioGadgets", &Settings::DiretorioGadgets},
    {"ModoPainel", &Settings::ModoPainel},
    {"Filial", &Settings::Filial},
};

// The gadgets' places: in the user's home folder; at the root of C: on
// Windows, as the gadgets there name them.
QString placeOf(const QString& name) {
#ifdef _WIN32
    return QStringLiteral("C:\\") + name;
#else
    return QDir::homePath() + u'/' + name;
#endif
}
} // namespace

QString settingsFolder() {
    return placeOf(QStringLiteral("TempVUX"));
}

QString settingsFilePath() {
    return settingsFolder() + QDir::separator() + QStringLiteral("ConfigGadGet.Ini");
}

QString defaultGadgetsFolder() {
    return placeOf(QStringLiteral("Morvelt") + QDir::separator() + QStringLiteral("Gadgets VUX"));
}

void makeSettingsFolder() {
    const QString folder = settingsFolder();
#ifdef _WIN32
    // The folder inherits the access rules of C:\, as the gadgets' own does.
    if (::CreateDirectoryW(reinterpret_cast<const wchar_t*>(folder.utf16()), nullptr) ||
        ::GetLastError() == ERROR_ALREADY_EXISTS)
        return;
    const int error = int(::GetLastError());
#else
    // Owner only, set rather than left to the umask (0277 would leave a
    // folder nobody can write in). A folder already there is left as it is;
    // a file in its place shows in the write error below.
    const QByteArray folderName = QFile::encodeName(folder);
    if (::mkdir(folderName.constData(), 0700) == 0) {
        ::chmod(folderName.constData(), 0700);
        return;
    }
    const int error = errno;
    if (error == EEXIST)
        return;
#endif
    throw ShownError(
        QStringLiteral("Unable to write to %1.\r\nNão foi possível criar a pasta %2. %3")
            .arg(settingsFilePath(), folder,
                 systemFailureReason(error, QDir::toNativeSeparators(QFileInfo(folder).absolutePath()))));
}

QString paddedKey(const char* name) {
    return QString::fromLatin1(name).leftJustified(16, u' ');
}

Settings readSettings(IniFile& ini) {
    Settings values;
    for (const auto& [name, value] : Keys)
        values.*value = ini.read(SettingsSection, QString::fromLatin1(name));
    return values;
}

void CarregaConfig(Settings& values) {
    IniFile ini(settingsFilePath());
    if (!ini.exists())
        return;
    const QString comp = values.Comp; // the dialog reads it itself
    values = readSettings(ini);
    values.Comp = comp;
}

QString charactersTheFileCannotHold(const QString& text) {
#ifdef _WIN32
    const UINT codePage = ::GetACP();
    // Each character on its own: converted with no look-alike allowed, and
    // converted back to itself.
    const auto holds = [codePage](const QString& character) {
        const auto* wide = reinterpret_cast<const wchar_t*>(character.utf16());
        const int length = int(character.size());
        BOOL replaced = FALSE;
        const bool utf8 = codePage == CP_UTF8;
        char bytes[16];
        const int n =
            ::WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide, length,
                                  bytes, int(sizeof bytes), nullptr, utf8 ? nullptr : &replaced);
        if (n <= 0 || replaced)
            return false;
        wchar_t back[8];
        const int m = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, n, back, 8);
        return m == length && std::equal(back, back + m, wide);
    };
    QString lacking;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, units);
        if (character.at(0).unicode() >= 0x80 && !lacking.contains(character) && !holds(character))
            lacking += character;
        i += units;
    }
    return lacking;
#else
    Q_UNUSED(text);
    return {};
#endif
}

void SalvaIni(const Settings& values) {
    for (const auto& [name, value] : Keys) {
        const QString lacking = charactersTheFileCannotHold(values.*value);
        if (lacking.isEmpty())
            continue;
        // A password's letters are not shown.
        const QString shown = name == std::string_view("Senha") ? QString() : QStringLiteral(": ") + lacking;
        throw ShownError(
            QStringLiteral("Unable to write to %1.\r\nO valor de %2 tem caracteres que o Windows "
                           "não consegue gravar no arquivo de configurações%3. Nada foi gravado.")
                .arg(settingsFilePath(), QLatin1String(name), shown));
    }
    makeSettingsFolder();
    IniFile ini(settingsFilePath());
    for (const auto& [name, value] : Keys)
        ini.write(SettingsSection, paddedKey(name), values.*value);
    ini.release();
}

void ReadSettingsFileThrough() {
    const QString path = settingsFilePath();
    if (!QFileInfo::exists(settingsFolder()) || !QFileInfo::exists(path))
        return;
    // Read as the layer reads it: a FIFO, a device or a runaway file is
    // refused at once instead of blocking or filling the memory.
    QByteArray content;
    QString why;
    if (readWholeFile(path, content, IniFile::MaxFileSize, &why) == FileRead::Failed)
        throw ShownError(QStringLiteral("Não foi possível abrir o arquivo \"%1\".\r\n%2").arg(path, why));
}

QString WithFolderSeparator(const QString& folder) {
    const qsizetype at = std::max<qsizetype>(Trimmed(folder).size() - 1, 0);
    return !folder.isEmpty() && folder.at(at) == QDir::separator() ? folder : folder + QDir::separator();
}

QString Trimmed(const QString& text) {
    const auto kept = [](QChar c) { return c.unicode() > 0x20; };
    const auto begin = std::find_if(text.begin(), text.end(), kept);
    const auto end = std::find_if(text.rbegin(), text.rend(), kept).base();
    return text.mid(begin - text.begin(), std::max<qsizetype>(end - begin, 0));
}

// Nothing to change on Windows: the settings file is in the ANSI code page,
// Qt's local 8-bit encoding there, and the database client gets its names
// in UTF-8 by the parameter block.
void useUtf8CharacterType() {
#ifndef _WIN32
    const QByteArray codeset = ::nl_langinfo(CODESET);
    if (codeset.compare("UTF-8", Qt::CaseInsensitive) != 0 &&
        codeset.compare("utf8", Qt::CaseInsensitive) != 0)
        ::setlocale(LC_CTYPE, "C.UTF-8");
#endif
}

void setUpOrvantoProcess(QCoreApplication& app) {
    useUtf8CharacterType();
    app.setApplicationName(QStringLiteral("Orvanto"));
}
