#pragma once

// The databases the Windows database tests read on the private server: one
// table of branches, in the shapes an ERP gives table FILIAIS. Shared by the
// Linux program that makes them and the Windows test that reads them.

#include <QString>

struct TestBranch {
    const char16_t* code;
    const char16_t* name;
    const char16_t* active; // FILIALATIVA; nullptr stores NULL
};

// Active, inactive and NULL rows; names with letters of the ANSI code page
// beyond ASCII (the euro sign's byte is not Latin-1's).
inline constexpr TestBranch TestBranches[] = {
    {u"01", u"Matriz São Paulo", u"S"},       {u"02", u"Depósito fechado", u"N"},
    {u"03", u"Sem situação", nullptr},        {u"04", u"Filial Açaí – Belém", u"S"},
    {u"09", u"Loja Ñandú € Ünterwald", u"S"},
};

struct TestTable {
    const char* file;    // in the server's data folder
    const char* charset; // the database's default character set
    const char* columns; // FILIAIS's columns
    int namePadding;     // a CHAR name comes back padded to its length; 0: VARCHAR
};

inline constexpr TestTable TestTables[] = {
    {"utf8.fdb", "UTF8", "CODEMPRESA VARCHAR(10), NOMEEMPRESA VARCHAR(60), FILIALATIVA CHAR(1)", 0},
    {"win1252.fdb", "WIN1252", "CODEMPRESA VARCHAR(10), NOMEEMPRESA VARCHAR(60), FILIALATIVA CHAR(1)", 0},
    {"char-not-null.fdb", "WIN1252",
     "CODEMPRESA CHAR(2) NOT NULL PRIMARY KEY, NOMEEMPRESA VARCHAR(40) NOT NULL, FILIALATIVA CHAR(1)", 0},
    {"narrow-char-name.fdb", "UTF8",
     "CODEMPRESA VARCHAR(2) NOT NULL, NOMEEMPRESA CHAR(30) CHARACTER SET WIN1252, FILIALATIVA CHAR(1)", 30},
};

// The environment through which the Linux side tells the test where things are.
namespace testenv {
inline constexpr char Server[] = "ORVANTO_TEST_FB_SERVER"; // "127.0.0.1/<port>"
inline constexpr char User[] = "ORVANTO_TEST_FB_USER";
inline constexpr char Password[] = "ORVANTO_TEST_FB_PASSWORD";
inline constexpr char Data[] = "ORVANTO_TEST_FB_DATA";     // the server's data folder
inline constexpr char Silent[] = "ORVANTO_TEST_FB_SILENT"; // accepts, never answers
inline constexpr char Closed[] = "ORVANTO_TEST_FB_CLOSED"; // nobody listens
} // namespace testenv
