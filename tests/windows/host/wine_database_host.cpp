// Starts a private Firebird server on 127.0.0.1 with the test databases, a
// listener that never answers and a port nobody listens on, runs the given
// command (a Windows test under Wine) with their places in its environment,
// and stops everything when the command ends. Exits with the command's status.
// Usage: orvanto_wine_database_host [--bulk ROWS] COMMAND [ARGUMENTS...]
// (--bulk: also a database of that many active branches, for the benchmarks,
// its path in ORVANTO_TEST_FB_BULK).

#include "../TestDatabases.h"
#include "ErpDatabase.h"
#include "FirebirdServer.h"
#include "SilentListener.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <exception>

namespace {

// A port that was free a moment ago and that nobody listens on now.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

void createTable(const QString& path, const TestTable& table) {
    QFile::remove(path);
    QString script =
        QStringLiteral("SET NAMES UTF8;\nCREATE DATABASE %1 USER %2 PAGE_SIZE 8192 "
                       "DEFAULT CHARACTER SET %3;\n"
                       "CREATE TABLE FILIAIS (%4);\nGRANT SELECT ON FILIAIS TO PUBLIC;\nCOMMIT;\n")
            .arg(sqlLiteral(path), sqlLiteral(ErpDatabaseOwner), QString::fromLatin1(table.charset),
                 QString::fromLatin1(table.columns));
    for (const TestBranch& row : TestBranches)
        script += QStringLiteral(
                      "INSERT INTO FILIAIS (CODEMPRESA, NOMEEMPRESA, FILIALATIVA) VALUES (%1, %2, %3);\n")
                      .arg(sqlLiteral(QString::fromUtf16(row.code)), sqlLiteral(QString::fromUtf16(row.name)),
                           row.active ? sqlLiteral(QString::fromUtf16(row.active)) : QStringLiteral("NULL"));
    script += QStringLiteral("COMMIT;\n");
    runIsql(script);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList command = app.arguments().mid(1);
    int bulk = 0;
    if (command.size() >= 2 && command.first() == u"--bulk") {
        bulk = command.at(1).toInt();
        command = command.mid(2);
    }
    if (command.isEmpty()) {
        std::fprintf(stderr, "usage: %s [--bulk ROWS] COMMAND [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    try {
        FirebirdServer server;
        for (const TestTable& table : TestTables)
            createTable(QDir(server.dataFolder()).filePath(QString::fromLatin1(table.file)), table);
        const QString bulkPath = QDir(server.dataFolder()).filePath(QStringLiteral("bulk.fdb"));
        if (bulk > 0)
            createBulkErpDatabase(bulkPath, bulk);
        const SilentListener silent;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(testenv::Server), server.hostPort());
        env.insert(QString::fromLatin1(testenv::User), server.user());
        env.insert(QString::fromLatin1(testenv::Password), server.password());
        env.insert(QString::fromLatin1(testenv::Data), server.dataFolder());
        env.insert(QString::fromLatin1(testenv::Silent), silent.hostPort());
        if (bulk > 0)
            env.insert(QStringLiteral("ORVANTO_TEST_FB_BULK"), bulkPath);
        env.insert(QString::fromLatin1(testenv::Closed), QStringLiteral("127.0.0.1/%1").arg(closedPort()));

        QProcess test;
        test.setProcessEnvironment(env);
        test.setProcessChannelMode(QProcess::ForwardedChannels);
        test.start(command.first(), command.mid(1));
        // CTest's own time-out ends a test long before this one.
        if (!test.waitForStarted(60000) || !test.waitForFinished(30 * 60 * 1000)) {
            std::fprintf(stderr, "%s: the test did not run to its end\n", argv[0]);
            test.kill();
            test.waitForFinished(5000);
            return 1;
        }
        return test.exitStatus() == QProcess::NormalExit ? test.exitCode() : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
}
