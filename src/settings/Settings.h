#pragma once

#include <QString>

// Where the settings file lives: "ConfigGadGet.Ini" in the folder "TempVUX"
// of the home folder (on Windows "C:\TempVUX", as the gadgets read it).
QString settingsFolder();
QString settingsFilePath();

// Creates the settings folder, for its owner only, when it is missing.
// Throws ShownError ("Unable to write to <file>" and why) when it cannot.
void makeSettingsFolder();

inline const QString SettingsSection = QStringLiteral("Configuracoes");

// The settings the panel shares with the gadgets: the ten values of section
// Configuracoes. One value for the whole process, owned by the program's
// start and lent to the panel, the dialog and the connection test.
struct Settings {
    QString LocRem;
    QString Comp;
    QString Servidor;
    QString Protocolo;
    QString CaminhoBanco;
    QString Usuario;
    QString Senha;
    QString DiretorioGadgets;
    QString ModoPainel;
    QString Filial;
};

// Loads nine values (not Comp, which the dialog reads itself); leaves them
// as they are when the file is missing. An absent key empties its value.
void CarregaConfig(Settings& values);

class IniFile;
// All ten values as the file holds them, Comp included.
Settings readSettings(IniFile& ini);

// Writes the ten values of section Configuracoes with their padded keys,
// creating the folder when needed. All ten land together or none does.
// Throws ShownError ("Unable to write to <path>." and the reason) on failure,
// also for a value the file cannot hold exactly (nothing is written then).
void SalvaIni(const Settings& values);

// The characters of text that the settings file cannot hold exactly, each
// once, in their order: on Windows those the ANSI code page lacks (Windows
// would store a look-alike or "?" in their place, and the value read back
// would be another); none elsewhere, where the file is UTF-8.
QString charactersTheFileCannotHold(const QString& text);

// The key as a save writes it: padded with blanks to 16 characters, as the
// gadgets' own files look (readers ignore the blanks).
QString paddedKey(const char* name);

// The start-up's check that the settings file can be read: throws
// ShownError when it exists but cannot be opened or read (a missing folder
// or file, or a folder at its path, is no error).
void ReadSettingsFileThrough();

// A text without its leading and trailing characters of code U+0020 or
// below: how every field is tested for emptiness and stored.
QString Trimmed(const QString& text);

// The gadgets folder the settings dialog offers when none is set: "Morvelt/
// Gadgets VUX" in the user's home folder; "C:\Morvelt\Gadgets VUX" on Windows.
QString defaultGadgetsFolder();

// The gadgets folder with the platform's separator appended when it lacks
// one. The character tested is the one at the trimmed length, so blanks the
// user left around the folder stay where they are.
QString WithFolderSeparator(const QString& folder);

// Makes the process's character type UTF-8 when the locale gives another
// (LANG unset, C, Latin-1): the database client turns UTF-8 file names into
// it to open them, and an accent in a path would fail. Call once at start,
// on the main thread, before other threads run.
void useUtf8CharacterType();

class QCoreApplication;

// What every process of the program sets first: the application name
// "Orvanto" (the caption of its boxes) and a UTF-8 character type (above).
void setUpOrvantoProcess(QCoreApplication& app);
