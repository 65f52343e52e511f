#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <utility>

// What identifies one state of a file: a write in place changes its size or
// its times, a replacement its inode.
struct FileStamp {
    quint64 device = 0, inode = 0;
    qint64 size = -1, modifiedNs = 0, changedNs = 0;
    bool operator==(const FileStamp&) const = default;
    QByteArray text() const;
};

// The state of the file at path now (a default stamp when there is none).
FileStamp fileStampOf(const QString& path);

// Replaces the file at path (links followed; they stay links) with content
// in one step: a temporary file in its folder is written, flushed and
// renamed over it, so readers never see a mix. The new file is 0600 whatever
// the umask and old mode: it holds the database password. An old file of
// another owner that this user may not write is refused. On failure returns
// false, the target untouched and why, when given, set to the reason.
bool writeFileAtomically(const QString& path, const QByteArray& content, QString* why = nullptr);

// Why writeFileAtomically would refuse to replace the file at target (no
// regular file, another user's that this one may not write or could only
// take over), or an empty text.
QString replaceRefusal(const QString& target);

// The file a path names once every link on the way is followed (relative
// links against their own folder); the path itself when it is no link. A
// dangling link gives the path it points to, where a new file would go.
QString resolvedTarget(const QString& path);

// Reads the whole file at path into content: only a regular file, opened
// without waiting (a FIFO never blocks the caller), of at most maxSize
// bytes. A folder there is Missing, as nothing is. why receives the reason
// of a failure; stamp the state of the file read: as opened, or, when
// changedWhileRead is asked for (whether it was written meanwhile), after
// the read.
enum class FileRead { Ok, Missing, Failed };
FileRead readWholeFile(const QString& path, QByteArray& content, qint64 maxSize, QString* why = nullptr,
                       FileStamp* stamp = nullptr, bool* changedWhileRead = nullptr);

// The reason of a failed system call on path, in Portuguese: what is wrong
// and, where the user can do something, what to do.
QString systemFailureReason(int error, const QString& path);

// A descriptor (POSIX) or handle (Windows) of an open file or event, -1
// for none; closed with the object.
class FileHandle {
public:
    explicit FileHandle(qintptr handle = -1) : m_handle(handle) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    bool valid() const { return m_handle != -1; }
    qintptr get() const { return m_handle; }

private:
    qintptr m_handle;
};

// An exclusive lock on the file lockPath, held until the object or the
// process ends. The file is made 0600 whatever the umask (one of this user's
// with another mode is set back) and never removed, so every writer locks
// the same file; one of another user that cannot be opened is refused.
class FileLock {
public:
    enum class Result { Locked, TimedOut, Failed, GaveUp };
    // Waits at most bound for the lock, woken when the holder lets go. On a
    // file system without locks the file is taken as locked (there is
    // nothing to wait for). Once endFileWaits() was called, before or
    // during the wait, it ends at once with GaveUp.
    // A lock file made beside another user's file lockedFile is given that
    // file's owner, group and read and write permissions, so that it stays
    // usable by whoever may write that file.
    Result acquire(const QString& lockPath, std::chrono::milliseconds bound, QString* why = nullptr,
                   const QString& lockedFile = {});

    // What the lock file holds: writers of the protocol leave there which
    // state of the file they left (see IniFile::release).
    QByteArray note() const;
    void setNote(const QByteArray& note);
    // After the note: the names of the sections of the file that writer
    // left, so that a writer that never read the file knows what a file
    // half-written by another program lacks.
    QList<QByteArray> noteSections() const;
    void setNoteSections(const QList<QByteArray>& names);
    bool hasNoteSections() const;

    // Why a save gave up on an end request.
    static QString endingReason() {
        return QStringLiteral("O programa está sendo encerrado; nada foi gravado.");
    }

private:
    FileHandle m_file; // the lock file; closing it ends the lock
};

// Ends the running and later waits below and FileLock::acquire's at once:
// the program is ending. Async-signal-safe; callable from any thread.
void endFileWaits();

// Changes to the file at path (written, resized, its times changed,
// created, removed, replaced) from the moment the watch is made.
class FileWatch {
public:
    explicit FileWatch(const QString& path);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    enum class Result { Changed, TimedOut, Ended };
    // Waits for a change until the time given; Ended once endFileWaits()
    // was called. On Windows a change of another file in the same folder
    // counts as well.
    Result wait(std::chrono::steady_clock::time_point until);

private:
    qintptr m_handle = -1;
    QByteArray m_name; // the file's name in its folder
};
