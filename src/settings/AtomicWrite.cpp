#include "settings/AtomicWrite.h"

#include "settings/FilePlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QString tooLargeReason(const QString& path, qint64 maxSize) {
    return QStringLiteral("%1 tem mais de %2 bytes, muito mais do que um arquivo de configurações tem. "
                          "Mova-o para outro lugar.")
        .arg(path)
        .arg(maxSize);
}

QString boundText(std::chrono::milliseconds bound) {
    if (bound.count() % 1000 == 0)
        return QStringLiteral("%1 segundos").arg(bound.count() / 1000);
    return QStringLiteral("%1 ms").arg(bound.count());
}

// result, and why it failed in *why when why is given.
template <class Result> Result failed(QString* why, Result result, const QString& reason) {
    if (why)
        *why = reason;
    return result;
}

// Set by endFileWaits(), never reset.
std::atomic<bool> ended{false};

} // namespace

QByteArray FileStamp::text() const {
    return QByteArray::number(device) + ' ' + QByteArray::number(inode) + ' ' + QByteArray::number(size) +
           ' ' + QByteArray::number(modifiedNs) + ' ' + QByteArray::number(changedNs);
}

QString resolvedTarget(const QString& path) {
    // A loop of links ends the walk as the system would (ELOOP) after 40 steps.
    // The path in the platform's form, as every message shows paths.
    QString current = QFileInfo(path).absoluteFilePath();
    for (int step = 0; step < 40; ++step) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        current = info.symLinkTarget();
    }
    return QDir::toNativeSeparators(current);
}

// Straight system calls: the settings file is read at every start and
// every opening of the dialog, and the stream layers cost more than the read.
FileRead readWholeFile(const QString& path, QByteArray& content, qint64 maxSize, QString* why,
                       FileStamp* stamp, bool* changedWhileRead) {
    content.clear();
    if (stamp)
        *stamp = FileStamp{};
    if (changedWhileRead)
        *changedWhileRead = false;
    sys::File file;
    FileStamp before;
    QString reason;
    if (const FileRead opened = sys::openForReading(path, file, before, reason); opened != FileRead::Ok)
        return opened == FileRead::Failed ? failed(why, FileRead::Failed, reason) : opened;
    if (before.size > maxSize)
        return failed(why, FileRead::Failed, tooLargeReason(path, maxSize));
    // One byte more than the size, so a file that has not grown ends in one
    // read; a file that grows past the bound while being read is refused.
    qsizetype capacity = qsizetype(before.size) + 1;
    QByteArray buffer(capacity, Qt::Uninitialized);
    qsizetype total = 0;
    for (;;) {
        if (total == capacity) {
            if (capacity > maxSize)
                return failed(why, FileRead::Failed, tooLargeReason(path, maxSize));
            capacity = qsizetype(std::min<qint64>(qint64(capacity) * 2, maxSize + 1));
            buffer.resize(capacity);
        }
        const qint64 asked = capacity - total;
        const qint64 n = sys::readSome(file.get(), buffer.data() + total, asked);
        if (n < 0)
            return failed(why, FileRead::Failed, systemFailureReason(sys::lastError(), path));
        total += n;
        // Short of what was asked at the size the file had: its end, known
        // without one more call.
        if (n == 0 || (n < asked && total == before.size))
            break;
    }
    // The state after the read, for a caller that asks whether the file
    // changed meanwhile (a plain load does not: one call less).
    if (changedWhileRead) {
        const FileStamp after = sys::stampOf(file.get());
        if (stamp)
            *stamp = after;
        *changedWhileRead = !(after == before) || qint64(total) != after.size;
    } else if (stamp) {
        *stamp = before;
    }
    file = sys::File(); // closed before the content is handed over, as soon as it is read
    buffer.truncate(total);
    content = std::move(buffer);
    return FileRead::Ok;
}

QString replaceRefusal(const QString& target) {
    return sys::refusalToReplace(target);
}

bool writeFileAtomically(const QString& path, const QByteArray& content, QString* why) {
    // Through every link to the real file, so the links stay links.
    const QString target = resolvedTarget(path);
    const QString folder = QDir::toNativeSeparators(QFileInfo(target).absolutePath());
    if (const QString refusal = sys::refusalToReplace(target); !refusal.isEmpty())
        return failed(why, false, refusal);
    const QString prefix = u'.' + QFileInfo(target).fileName() + u'.';
    QString tempName;
    int error = 0;
    sys::File temp = sys::createTemp(folder + QDir::separator() + prefix, tempName, error);
    if (!temp.valid())
        return failed(why, false, systemFailureReason(error, folder));
    QString failedAt;
    error = sys::replaceWith(std::move(temp), tempName, content, target, failedAt);
    if (error != 0)
        return failed(why, false, systemFailureReason(error, failedAt));
    sys::removeLeftovers(folder, prefix);
    return true;
}

FileHandle::~FileHandle() {
    sys::closeFile(m_handle);
}

// The note is padded with line ends to a fixed length, so the lock file
// keeps its size: a save costs no second change of size on the disk.
constexpr qsizetype NoteLength = 128;

QByteArray FileLock::note() const {
    char buffer[NoteLength];
    const qint64 n = m_file.valid() ? sys::readAt(m_file.get(), 0, buffer, NoteLength) : -1;
    QByteArray note = n > 0 ? QByteArray(buffer, qsizetype(n)) : QByteArray();
    while (note.endsWith('\n'))
        note.chop(1);
    return note;
}

void FileLock::setNote(const QByteArray& note) {
    // Best effort: a note that did not land only makes the next writer careful.
    QByteArray stored = note.left(NoteLength - 1);
    stored.append(NoteLength - stored.size(), '\n');
    if (m_file.valid())
        sys::writeAt(m_file.get(), 0, stored.constData(), stored.size());
}

// A bound far above any real settings file's sections, so a lock file
// someone filled cannot fill the memory.
constexpr qsizetype NoteSectionsBound = 1024 * 1024;

bool FileLock::hasNoteSections() const {
    return m_file.valid() && sys::stampOf(m_file.get()).size > NoteLength;
}

QList<QByteArray> FileLock::noteSections() const {
    if (!m_file.valid())
        return {};
    const qint64 size = sys::stampOf(m_file.get()).size;
    if (size <= NoteLength)
        return {};
    QByteArray buffer(qsizetype(std::min<qint64>(size - NoteLength, NoteSectionsBound)), Qt::Uninitialized);
    const qint64 n = sys::readAt(m_file.get(), NoteLength, buffer.data(), buffer.size());
    buffer.truncate(qsizetype(std::max<qint64>(n, 0)));
    QList<QByteArray> names = buffer.split('\n');
    names.removeAll(QByteArray());
    return names;
}

void FileLock::setNoteSections(const QList<QByteArray>& names) {
    if (!m_file.valid())
        return;
    QByteArray stored;
    for (const QByteArray& name : names) {
        if (!name.isEmpty() && stored.size() + name.size() < NoteSectionsBound)
            stored += name + '\n';
    }
    // Padded over what an older, longer list left, and to whole blocks, so
    // the lock file seldom changes its size.
    const qint64 size = sys::stampOf(m_file.get()).size;
    const qsizetype blocks = (stored.size() + NoteLength - 1) / NoteLength * NoteLength;
    stored.append(
        std::max<qsizetype>(blocks, qsizetype(std::max<qint64>(size - NoteLength, 0))) - stored.size(), '\n');
    sys::writeAt(m_file.get(), NoteLength, stored.constData(), stored.size());
}

namespace {

// The waits of this process for one lock file share one thread, blocked
// in the lock call: it returns however the holder lets go, which no file
// notification reports in full (and Wine never ends an overlapped lock
// request). A wait that gives up leaves the thread to the next one, and the
// thread ends once it has the lock and nobody waits for it (closing its
// file lets the lock go), so timed-out waits leave nothing behind.
struct LockWaiter {
    sys::File event{sys::newEvent()};
    qintptr own = -1; // the waiter's open lock file, while it waits
    bool done = false;
    int error = 0;
    sys::File granted; // the open lock file that holds the lock, when done
};

struct LockLine {
    std::deque<std::shared_ptr<LockWaiter>> waiters;
};

using LockKey = std::pair<quint64, quint64>; // the lock file's device and inode

// Never destroyed: a thread may still wait in the lock call as the program ends.
std::mutex& lockLinesMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
QHash<LockKey, std::shared_ptr<LockLine>>& lockLines() {
    static auto* lines = new QHash<LockKey, std::shared_ptr<LockLine>>;
    return *lines;
}

void finish(LockWaiter& waiter, int error, sys::File granted = sys::File()) {
    waiter.done = true;
    waiter.error = error;
    waiter.granted = std::move(granted);
    sys::setEvent(waiter.event.get());
}

// The thread of one lock file: file is a second handle to the open file of
// the first waiter; each lock had goes to the waiter at the front.
void serveLockLine(LockKey key, std::shared_ptr<LockLine> line, sys::File file) {
    for (;;) {
        const int error = sys::lock(file.get(), true);
        const std::lock_guard<std::mutex> hold(lockLinesMutex());
        if (error != 0) {
            for (const auto& waiter : line->waiters)
                finish(*waiter, error);
            line->waiters.clear();
        } else if (!line->waiters.empty()) {
            finish(*line->waiters.front(), 0, std::move(file));
            line->waiters.pop_front();
            if (!line->waiters.empty())
                file = sys::File(sys::duplicate(line->waiters.front()->own));
            if (!line->waiters.empty() && !file.valid()) {
                const int failure = sys::lastError();
                for (const auto& waiter : line->waiters)
                    finish(*waiter, failure);
                line->waiters.clear();
            }
        }
        if (line->waiters.empty()) {
            lockLines().remove(key);
            return; // a lock nobody took goes with file
        }
    }
}

// Waits at most bound for the lock on file. 0 when locked, with granted
// the open lock file that holds it; TimedOutError, EndedError, or the
// lock's error.
int waitForLock(const sys::File& file, std::chrono::milliseconds bound, sys::File& granted) {
    const auto waiter = std::make_shared<LockWaiter>();
    if (!waiter->event.valid())
        return sys::lastError();
    waiter->own = file.get();
    const FileStamp stamp = sys::stampOf(file.get());
    const LockKey key{stamp.device, stamp.inode};
    {
        const std::lock_guard<std::mutex> hold(lockLinesMutex());
        std::shared_ptr<LockLine>& line = lockLines()[key];
        if (!line) {
            sys::File own(sys::duplicate(file.get()));
            if (!own.valid()) {
                lockLines().remove(key);
                return sys::lastError();
            }
            line = std::make_shared<LockLine>();
            try {
                std::thread(serveLockLine, key, line, std::move(own)).detach();
            } catch (const std::system_error& error) {
                lockLines().remove(key);
                return error.code().value();
            }
        }
        line->waiters.push_back(waiter);
    }
    const sys::Woken woken = sys::waitFor(waiter->event.get(), std::chrono::steady_clock::now() + bound);
    const std::lock_guard<std::mutex> hold(lockLinesMutex());
    if (waiter->done) { // also when it came as the wait ran out
        granted = std::move(waiter->granted);
        return waiter->error;
    }
    if (const auto line = lockLines().value(key)) {
        auto& waiters = line->waiters;
        waiters.erase(std::remove(waiters.begin(), waiters.end(), waiter), waiters.end());
    }
    return woken == sys::Woken::Ended ? sys::EndedError : sys::TimedOutError;
}

} // namespace

FileLock::Result FileLock::acquire(const QString& lockPath, std::chrono::milliseconds bound, QString* why,
                                   const QString& lockedFile) {
    const auto gaveUp = [&] { return failed(why, Result::GaveUp, endingReason()); };
    if (ended)
        return gaveUp();
    QString reason;
    sys::File file = sys::openLockFile(lockPath, lockedFile, reason);
    if (!file.valid())
        return failed(why, Result::Failed, reason);
    int error = sys::lock(file.get(), false);
    if (sys::isHeld(error) && bound.count() > 0) {
        sys::File granted;
        error = waitForLock(file, bound, granted);
        if (error == 0)
            file = std::move(granted);
    }
    if (error == sys::EndedError)
        return gaveUp();
    if (error == sys::TimedOutError || sys::isHeld(error))
        return failed(why, Result::TimedOut,
                      QStringLiteral("Outro programa mantém o arquivo de trava %1 preso há mais de %2. "
                                     "Tente de novo em instantes; se continuar assim, feche as Gadgets "
                                     "e os programas que gravam as configurações.")
                          .arg(lockPath, boundText(bound)));
    if (error != 0)
        return failed(why, Result::Failed,
                      QStringLiteral("Não foi possível travar o arquivo %1. %2")
                          .arg(lockPath, systemFailureReason(error, lockPath)));
    m_file = std::move(file); // the lock held before, if any, goes with file
    return Result::Locked;
}

void endFileWaits() {
    ended = true;
    sys::setEvent(sys::EndEvent);
}

FileWatch::Result FileWatch::wait(std::chrono::steady_clock::time_point until) {
    Result result;
    while ((result = sys::waitFor(m_handle, until)) == Result::Changed &&
           !sys::changeIsOurs(m_handle, m_name)) {
    }
    return result;
}
