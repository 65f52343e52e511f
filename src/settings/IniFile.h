#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <span>
#include <vector>

struct FileStamp;

namespace ini {
// One entry to store. When unlessReads is given and the entry already reads
// as that text, its line stays as it is.
struct Write {
    QByteArray section, key, value;
    std::optional<QString> unlessReads;
};

// Byte-level helpers, public so the tests and fuzzers can reach them.
std::optional<QByteArray> lookup(const QByteArray& content, const QByteArray& section, const QByteArray& key);
// Throws ShownError (with the given path in its text) when section, key or
// value cannot be stored.
void checkStorable(const QByteArray& section, const QByteArray& key, const QByteArray& value,
                   const QString& pathForErrors);
// The content with the writes stored in their order, the bytes of storing
// them one by one, in one pass (in content's own memory when not shared).
// Throws as checkStorable, before storing any. changed: whether any byte did;
// addedSections gets the names of the sections the writes added.
QByteArray store(QByteArray content, std::span<const Write> writes, const QString& pathForErrors,
                 bool* changed = nullptr, QList<QByteArray>* addedSections = nullptr);
// The text read() gives for a value's bytes.
QString decodedValue(const char* data, qsizetype size);
} // namespace ini

// The settings file's INI layer, as the gadgets read and write it: sections
// and keys are found regardless of letter case and surrounding blanks,
// values are taken after the first "=", trimmed, and replaced in place, and
// every line the layer does not own keeps its bytes. Lines are read as the
// Windows profile functions read them (CR LF, LF and a lone CR end a line, a
// NUL ends its text, a header starts with "[" and is named up to the last
// "]"), so whatever read() returns can be written back.
//
// Writes reach the disk on release(), in one atomic replace, under an
// exclusive lock on "<settings file>.lock" beside the real file (links
// followed) that every writer takes: the file is read afresh under it and
// only this object's writes applied, so no writer's save is lost. Readers
// take no lock: the rename is atomic.
//
// Other programs may rewrite the file in place without the lock, and a
// half-written file must never be renamed over the real one. Writers of the
// protocol note in the lock file the state they left (inode, size, times)
// and its sections. A file in another state must not have changed while
// read and must have been left alone a moment; one that lacks a section
// seen of it (by any read of this process since its last save of it, or in
// the lock file's note) or whose last line has no end must have been left
// alone for longer; one shorter than it was is read twice. Otherwise it is
// read again once a change is followed by a quiet moment (told by the
// system); a file that keeps changing fails the save, the file as it is.
class IniFile {
public:
    // Writes not released are dropped on purpose: a save that stopped
    // half-way must not reach the disk.
    explicit IniFile(QString path);
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    static constexpr int MaxValueLength = 2047;
    // Real settings files hold a few kilobytes; anything larger than this is
    // no settings file, and is refused rather than read into memory.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;
    // The lock file of the settings file at realPath.
    static QString lockPathFor(const QString& realPath);

    // Whether the file was there when first read (readable or not).
    bool exists();

    // The value of section/key, or defaultValue when the file, section or
    // key is missing or the file cannot be read. Cut to MaxValueLength.
    QString read(const QString& section, const QString& key, const QString& defaultValue = {});

    // Sets section/key in memory. Throws ShownError when the format cannot
    // hold them (a line break would plant a new entry). Writing the value an
    // entry already reads as leaves its line byte for byte: bytes the program
    // only carries are never re-encoded.
    void write(const QString& section, const QString& key, const QString& value);

    // Flushes the writes to disk, atomically, under the lock (see above).
    // Throws ShownError ("Unable to write to <path>." and the reason on the
    // next line), the file left as it was, when it cannot be read or written,
    // the lock is not had within SettingsLockTimeout, another program keeps
    // rewriting it, or the program is ending. Always writes the file (so it
    // is 0600); OnlyChanges not when it is missing or holds every value.
    // Returns whether the file was written.
    enum class Save { Always, OnlyChanges };
    bool release(Save save = Save::Always);

private:
    bool load();
    void noteRead(const QByteArray& content, const FileStamp& stamp) const;
    void applyPendingWrites();
    // Keeps the file as loaded before the first write changes it.
    void keepLoadedContent();

    std::vector<ini::Write> m_writes;
    size_t m_applied = 0; // writes already applied to m_content

    QString m_path;
    QByteArray m_content;
    // The section the last read found (or did not), so that reading a
    // section's keys one after the other passes the file once.
    struct SectionCache {
        std::optional<QString> name; // as the caller gave it
        // Its entries in file order (none when the section is missing):
        // where key and value, both trimmed, begin and end in the content.
        struct Entry {
            qsizetype keyBegin, keyEnd, valueBegin, valueEnd;
        };
        std::vector<Entry> entries;
    } m_section;
    std::optional<bool> m_readable; // nothing until loaded
    bool m_exists = false;
    std::optional<QByteArray> m_before; // the file as loaded, before any write
};

// How long a save waits for the settings file's lock. Writers hold it for
// milliseconds; one that keeps it for seconds is stuck, and the save fails
// rather than freezing the window or writing without the lock.
extern std::chrono::milliseconds SettingsLockTimeout;

// How long a save waits for a file that another program is writing in
// place without the lock, and how long such a file, lacking a section seen
// in it or with its last line cut short, must stay unchanged to be taken as
// it is.
inline constexpr std::chrono::milliseconds SettingsRewritePatience{2000};
inline constexpr std::chrono::milliseconds SettingsRewriteSettled{1000};
// How long ago another program must have written the file for its state to
// be taken as whole.
inline constexpr std::chrono::milliseconds SettingsRewriteQuiet{20};
