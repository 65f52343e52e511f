/*
 * Runs a private Firebird server for the tests in a temporary folder, which holds its lock, data
 * and intl subfolders. The constructor writes firebird.conf and databases.conf for a free loopback
 * port and creates the security database once. It then starts the process and polls the port until
 * it accepts connections. It makes up to five attempts, each with a fresh port and configuration,
 * because the port is only known free when it is picked. freeze() sends SIGSTOP or SIGCONT.
 * stop(), also run by the destructor, thaws the process, then terminates or kills it.
 */
#include "FirebirdServer.h"

#include <csignal>

#include "ErpDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nobody listens on now; the kernel picks it.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    // Binds to port 0 and reads the kernel's choice back with getsockname; the socket is closed
    // before returning, so another program may take the port before the server binds it.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!ok)
        throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

// Readiness probe: true only when a TCP connect to the loopback port succeeds.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

void writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error(("cannot write " + path).toStdString());
}

} // namespace

bool FirebirdServer::installed() {
    return QFileInfo(program).isExecutable();
}

FirebirdServer::FirebirdServer(const QString& password, const QStringList& dataAliases)
    : m_aliases(dataAliases) {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make the server's folder");
    if (!installed())
        throw std::runtime_error(("no server program at " + program).toStdString());
    QDir(m_dir.path()).mkpath(QStringLiteral("lock"));
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    // The server looks for its character sets under its root, and takes the
    // module only from there (a link to the installation's is refused):
    // without a copy, a WIN1252 database cannot be used through it.
    for (const QString& arch :
         QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only the first /usr/lib/<arch> folder that holds fbintl.conf is copied, then the loop
        // breaks; with none, no intl folder is made.
        const QDir intl(QStringLiteral("/usr/lib/%1/firebird/3.0/intl").arg(arch));
        if (!intl.exists(QStringLiteral("fbintl.conf")))
            continue;
        QDir(m_dir.path()).mkpath(QStringLiteral("intl"));
        for (const QString& file : intl.entryList(QDir::Files))
            QFile::copy(intl.filePath(file), m_dir.filePath(QStringLiteral("intl/") + file));
        break;
    }
    // An empty password gives "t" plus a number below 1000000000, for example "t48213".
    m_password = !password.isEmpty()
                     ? password
                     : QStringLiteral("t%1").arg(QRandomGenerator::global()->generate() % 1000000000u);

    // Another program may take the free port before the server binds it:
    // try a few ports.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        writeConfig();
        // The security database's path does not depend on the port, so later attempts reuse the
        // file made on the first one.
        if (attempt == 0)
            createSecurityDatabase();

        m_process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The root, lock and temp variables point the server at the scratch folder's configuration
        // instead of the installation's.
        env.insert(QStringLiteral("FIREBIRD"), m_dir.path());
        env.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir.filePath(QStringLiteral("lock")));
        env.insert(QStringLiteral("FIREBIRD_TMP"), m_dir.filePath(QStringLiteral("lock")));
        m_process->setProcessEnvironment(env);
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // The server must not outlive a test that crashes.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process->start(program, {});
        // Up to 10 s to start and 20 s to listen; on failure stop() drops the process before the
        // next port is tried.
        if (m_process->waitForStarted(10000) && waitUntilListening(20000))
            return;
        stop();
    }
    throw std::runtime_error("the test Firebird server did not start");
}

FirebirdServer::~FirebirdServer() {
    stop();
}

QString FirebirdServer::dataFolder() const {
    return m_dir.filePath(QStringLiteral("data"));
}

void FirebirdServer::writeConfig() {
    const QString security = m_dir.filePath(QStringLiteral("security3.fdb"));
    writeText(m_dir.filePath(QStringLiteral("firebird.conf")),
              QStringLiteral("RemoteServicePort = %1\n"
                             "RemoteBindAddress = 127.0.0.1\n"
                             "SecurityDatabase = %2\n"
                             "ServerMode = Super\n"
                             "AuthServer = Srp\n"
                             "UserManager = Srp\n")
                  .arg(m_port)
                  .arg(security));
    // An alias "erp" becomes "erp = <folder>/data/erp.fdb", one line per name, after the security
    // database's own alias.
    QString aliases = QStringLiteral("security.db = %1\n").arg(security);
    for (const QString& alias : m_aliases)
        aliases += QStringLiteral("%1 = %2/%1.fdb\n").arg(alias, dataFolder());
    writeText(m_dir.filePath(QStringLiteral("databases.conf")), aliases);
}

// The server's own user list: a fresh security database with the test
// user, made through the embedded engine under the server's configuration.
void FirebirdServer::createSecurityDatabase() {
    // The same three variables the server process gets, handed to runIsql as a list.
    const QStringList env{QStringLiteral("FIREBIRD=") + m_dir.path(),
                          QStringLiteral("FIREBIRD_LOCK=") + m_dir.filePath(QStringLiteral("lock")),
                          QStringLiteral("FIREBIRD_TMP=") + m_dir.filePath(QStringLiteral("lock"))};
    const QString security = m_dir.filePath(QStringLiteral("security3.fdb"));
    // Two steps: create the database owned by user(), then connect to it and add user() with the
    // password.
    runIsql(QStringLiteral("CREATE DATABASE %1 USER %2;\nCOMMIT;\n")
                .arg(sqlLiteral(security), sqlLiteral(user())),
            env);
    runIsql(QStringLiteral("CONNECT %1 USER %2;\nCREATE USER %3 PASSWORD %4;\nCOMMIT;\n")
                .arg(sqlLiteral(security), sqlLiteral(user()), user(), sqlLiteral(m_password)),
            env);
}

bool FirebirdServer::waitUntilListening(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // Checked every 50 ms; a process that has exited, for example because the port was taken, ends
    // the wait at once with false.
    while (timer.elapsed() < timeoutMs) {
        if (m_process->state() != QProcess::Running)
            return false;
        if (accepts(m_port))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void FirebirdServer::freeze(bool frozen) {
    if (m_process && m_process->state() != QProcess::NotRunning)
        ::kill(pid_t(m_process->processId()), frozen ? SIGSTOP : SIGCONT);
}

void FirebirdServer::stop() {
    // freeze() checks m_process itself, so this can run before the null check below.
    freeze(false); // a frozen process would not take the end
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // Three seconds for SIGTERM, then SIGKILL with up to five seconds more.
        if (!m_process->waitForFinished(3000)) { // it sometimes lingers on SIGTERM
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // Dropping the process makes later stop() and freeze() calls, the destructor's included, do
    // nothing.
    m_process.reset();
}
