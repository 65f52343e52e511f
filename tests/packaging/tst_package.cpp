// The Debian package: built with cpack from this build folder, unpacked
// with dpkg-deb into a scratch root, and checked there: the program, the
// stand-in gadget and the demo's preparation, the desktop entry and icons,
// and the dependencies the package declares.

#include "StandInGadget.h"
#include "TestSupport.h"
#include "ui/Resources.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one external command. status stays -1 for a timeout, a failed start or a crash, so
// only a real exit code can equal the 0 that most checks expect; output holds stdout and stderr
// together.
struct Run {
    int status = -1;
    QString output;
};

// Starts program and waits at most 300000 ms, five minutes, which leaves room for a whole cpack
// run. An empty env leaves the child with this process's environment; callers pass one only to add
// or remove variables. If the wait fails, the child is killed and reaped before returning, so no
// tool outlives the test, and the text returned names the program instead of giving its output.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {}) {
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    // Merged channels put a tool's error messages into the same text that QVERIFY2 prints on
    // failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished also returns false when the program never started, so a tool missing from
    // PATH ends up here as "did not finish" with status -1.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return {-1, u"%1 did not finish"_s.arg(program)};
    }
    // exitCode means nothing after a crash, so a crashed tool reports -1 and fails any status == 0
    // check.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// Checks the four-byte ELF magic. The literal is split because \x7f followed directly by E would
// be read as one longer hex escape.
bool isElf(const QString& path) {
    return readFile(path).startsWith("\x7f"
                                     "ELF");
}

} // namespace

// Builds the package once in initTestCase; every other slot reads the same .deb, the unpacked tree
// and the extracted control scripts, so all of them depend on initTestCase passing. m_dir owns all
// of that output and removes it when the test object goes away. The tests that run maintainer
// scripts use scratch roots of their own, separate from the unpacked tree in m_root.
class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The built .deb; field() queries it, and initTestCase unpacks it into m_root and m_control.
    QString m_package;
    // The .ddeb holding the split-off debug symbols; it is only ever listed, never unpacked.
    QString m_debugPackage;
    // The package's files laid out as they would lie under / after installation; installed() maps
    // package paths into it.
    QString m_root;
    // Filled by dpkg-deb -e, so postinst and postrm are run straight from this folder.
    QString m_control; // the maintainer scripts

    // Paths are given without their leading slash, as in "usr/bin/orvanto", and come back under
    // m_root; manualPagePointsAtInstalledDocs drops the slash with mid(1) before calling this.
    QString installed(const QString& path) const { return m_root + u'/' + path; }

    // Reads one control field with dpkg-deb --field; trimmed drops the line break that ends
    // dpkg-deb's answer.
    QString field(const QString& name) {
        const Run fieldRun = run(u"dpkg-deb"_s, {u"--field"_s, m_package, name});
        return fieldRun.output.trimmed();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // out is a new folder inside m_dir, so no package left over from an earlier build can be
        // picked up below.
        const QString out = m_dir.filePath(u"out"_s);
        // cpack is run with the DEB generator on the build's own package configuration, writing
        // into out.
        const Run cpack =
            run(QStringLiteral(ORVANTO_CPACK),
                {u"-G"_s, u"DEB"_s, u"--config"_s, QStringLiteral(ORVANTO_CPACK_CONFIG), u"-B"_s, out});
        QVERIFY2(cpack.status == 0, qPrintable(cpack.output));
        const QStringList debs = QDir(out).entryList({u"*.deb"_s}, QDir::Files);
        // Exactly one of each is required, so first() below can only be that one file.
        QCOMPARE(debs.size(), 1);
        const QStringList ddebs = QDir(out).entryList({u"*.ddeb"_s}, QDir::Files);
        QCOMPARE(ddebs.size(), 1);
        m_debugPackage = QDir(out).filePath(ddebs.first());
        m_package = QDir(out).filePath(debs.first());
        m_root = m_dir.filePath(u"root"_s);
        // -x unpacks the package's files into m_root; -e below extracts the control part,
        // maintainer scripts included.
        const Run unpack = run(u"dpkg-deb"_s, {u"-x"_s, m_package, m_root});
        QVERIFY2(unpack.status == 0, qPrintable(unpack.output));
        m_control = m_dir.filePath(u"control"_s);
        const Run control = run(u"dpkg-deb"_s, {u"-e"_s, m_package, m_control});
        QVERIFY2(control.status == 0, qPrintable(control.output));
    }

    // The version comes from the build's ORVANTO_VERSION and the architecture from dpkg on this
    // machine, so the test holds only for a package built for the host. The file name follows
    // Debian's name_version_architecture.deb, for example orvanto_<version>_amd64.deb on amd64.
    void controlFields() {
        QCOMPARE(field(u"Package"_s), u"orvanto"_s);
        QCOMPARE(field(u"Version"_s), QStringLiteral(ORVANTO_VERSION));
        const Run arch = run(u"dpkg"_s, {u"--print-architecture"_s});
        QCOMPARE(field(u"Architecture"_s), arch.output.trimmed());
        QCOMPARE(QFileInfo(m_package).fileName(),
                 u"orvanto_%1_%2.deb"_s.arg(QStringLiteral(ORVANTO_VERSION), arch.output.trimmed()));
    }

    // Each row is one package name that must head an entry of Depends.
    void dependenciesAreDeclared_data() {
        QTest::addColumn<QString>("package");
        // The client library is opened with dlopen: it must be named by hand.
        QTest::newRow("Firebird client") << u"libfbclient2"_s;
        QTest::newRow("Qt widgets") << u"libqt6widgets6"_s;
        QTest::newRow("Qt gui (and its X11 platform)") << u"libqt6gui6"_s;
        QTest::newRow("Qt core") << u"libqt6core6"_s;
        QTest::newRow("C library") << u"libc6"_s;
    }
    void dependenciesAreDeclared() {
        QFETCH(QString, package);
        // Depends is a comma-separated list; an entry may carry a version constraint in
        // parentheses after the name, or alternatives joined by |.
        const QStringList depends = field(u"Depends"_s).split(u',', Qt::SkipEmptyParts);
        // The name is escaped so that dots and pluses in package names match literally, and it is
        // anchored at the entry's start: a version after the name still matches, but a name that
        // is only the second alternative after | does not.
        const QRegularExpression name(u"^\\s*%1\\b"_s.arg(QRegularExpression::escape(package)));
        QVERIFY2(std::any_of(depends.begin(), depends.end(),
                             [&](const QString& d) { return name.match(d).hasMatch(); }),
                 qPrintable(depends.join(u',')));
    }

    // What a default installation (recommended packages included) needs for
    // the README's procedure: the demo's preparation and its shared
    // database, a server on this machine, the panel's font and Qt's texts.
    void whatTheDemoAndTheServerNeedIsRecommended_data() {
        QTest::addColumn<QString>("package");
        QTest::newRow("embedded engine") << u"firebird3.0-server-core"_s;
        QTest::newRow("the group firebird, a local server") << u"firebird3.0-server"_s;
        QTest::newRow("isql-fb, which makes the demo database") << u"firebird3.0-utils"_s;
        QTest::newRow("Tahoma") << u"fonts-wine"_s;
        QTest::newRow("Qt's Portuguese texts") << u"qt6-translations-l10n"_s;
    }
    void whatTheDemoAndTheServerNeedIsRecommended() {
        QFETCH(QString, package);
        // Only the first word of each trimmed entry counts, and it must equal the name exactly:
        // "firebird3.0-server-core" does not satisfy the row "firebird3.0-server", and a version
        // in parentheses after the name is ignored.
        const QStringList recommends = field(u"Recommends"_s).split(u',', Qt::SkipEmptyParts);
        QVERIFY2(std::any_of(recommends.begin(), recommends.end(),
                             [&](const QString& r) { return r.trimmed().section(u' ', 0, 0) == package; }),
                 qPrintable(recommends.join(u',')));
    }

    void installedFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("program"); // an executable ELF file
        QTest::newRow("panel") << u"usr/bin/orvanto"_s << true;
        QTest::newRow("stand-in gadget") << u"usr/libexec/orvanto/orvanto-gadget"_s << true;
        QTest::newRow("demo preparation") << u"usr/share/orvanto/prepare-demo"_s << false;
        QTest::newRow("desktop entry") << u"usr/share/applications/orvanto.desktop"_s << false;
        QTest::newRow("manual page") << u"usr/share/man/man1/orvanto.1.gz"_s << false;
        QTest::newRow("copyright") << u"usr/share/doc/orvanto/copyright"_s << false;
        QTest::newRow("changelog") << u"usr/share/doc/orvanto/changelog.gz"_s << false;
        QTest::newRow("README") << u"usr/share/doc/orvanto/README.md.gz"_s << false;
        // One row for each artwork file, each expected directly in usr/share/orvanto.
        for (const char* name : ArtworkFileNames)
            QTest::newRow(name) << u"usr/share/orvanto/"_s + QLatin1String(name) << false;
        // %1 appears twice and both take the same size, so size 48 gives
        // usr/share/icons/hicolor/48x48/apps/orvanto.png.
        for (const char* size : {"16", "32", "48", "256"})
            QTest::newRow(qPrintable(u"icon %1"_s.arg(QLatin1String(size))))
                << u"usr/share/icons/hicolor/%1x%1/apps/orvanto.png"_s.arg(QLatin1String(size)) << false;
    }
    void installedFiles() {
        QFETCH(QString, path);
        QFETCH(bool, program);
        const QFileInfo info(installed(path));
        // isFile is false for a folder or a missing path, and the failure message names the path.
        QVERIFY2(info.isFile(), qPrintable(path));
        // An empty file still passes isFile, so its size is checked separately.
        QVERIFY(info.size() > 0);
        // Only the two ELF programs go through ldd; text files and icons stop here.
        if (program) {
            QVERIFY(info.isExecutable());
            QVERIFY(isElf(info.filePath()));
            // Every library the program needs is found on this machine.
            const Run ldd = run(u"ldd"_s, {info.filePath()});
            // The exit status and the text are checked separately, since ldd marks each library it
            // cannot find with "not found" in its listing.
            QVERIFY2(ldd.status == 0 && !ldd.output.contains(u"not found"_s), qPrintable(ldd.output));
        }
    }

    // The artwork is installed once, where both programs look for it, and
    // neither program carries a copy of its own: the package is then about
    // the artwork's size, where a second copy would double it.
    void artworkIsInstalledOnce() {
        const QString shared = installed(u"usr/share/orvanto"_s);
        // artworkFolder receives each program's unpacked folder and must return the unpacked
        // usr/share/orvanto, so the lookup works from wherever the program lies and not from a
        // fixed /usr.
        for (const QString& programFolder : {u"usr/bin"_s, u"usr/libexec/orvanto"_s})
            QCOMPARE(artworkFolder(installed(programFolder)), shared);
        // Sum of the artwork files' sizes; QFileInfo reports 0 for a missing file, which
        // installedFiles already catches.
        qint64 artworkSize = 0;
        for (const char* name : ArtworkFileNames)
            artworkSize += QFileInfo(shared + u'/' + QLatin1String(name)).size();

        // Each ready picture begins with its header (magic, size, format),
        // and the background's 2x picture is the largest PNG.
        const QByteArray pixels = readFile(shared + u"/artwork-pixels.rcc"_s);
        QList<QByteArray> headers;
        // Each match takes its 16-byte header, and the next search starts past it: with matches at
        // 0 and 4096, headers holds the two 16-byte slices that start there.
        for (qsizetype at = pixels.indexOf("OPX1"); at >= 0; at = pixels.indexOf("OPX1", at + 16))
            headers << pixels.mid(at, 16);
        // Without at least one header, the loop over headers below would prove nothing.
        QVERIFY(!headers.isEmpty());
        // The PNG read from the source tree; a program that embedded it would contain its bytes
        // unchanged.
        const QByteArray card =
            readFile(QStringLiteral(ORVANTO_SOURCE_DIR "/src/ui/resources/images/fundo@2x.png"));
        QVERIFY(!card.isEmpty());
        // Both programs are read whole into memory and searched byte for byte, once for the PNG
        // and once for each header.
        for (const QString& path : {u"usr/bin/orvanto"_s, u"usr/libexec/orvanto/orvanto-gadget"_s}) {
            const QByteArray program = readFile(installed(path));
            QVERIFY(!program.isEmpty());
            QVERIFY2(!program.contains(card), qPrintable(path));
            for (const QByteArray& header : headers)
                QVERIFY2(!program.contains(header), qPrintable(path));
        }

#ifdef ORVANTO_SANITIZED_BUILD
        // The skip comes after the content checks, so a sanitized build still runs them and skips
        // only the size limit.
        QSKIP("an instrumented build's programs are several times the shipped ones' size");
#endif
        bool isNumber = false;
        // Installed-Size is in KiB, and isNumber catches a value that is not a number. With 10 MiB
        // of artwork, for example, the limit below is 14 MiB, that is 14336 KiB.
        const qint64 installedKiB = field(u"Installed-Size"_s).toLongLong(&isNumber);
        QVERIFY(isNumber);
        // The programs, documentation and icons take well under 4 MiB.
        QVERIFY2(installedKiB * 1024 < artworkSize + 4 * 1024 * 1024,
                 qPrintable(u"Installed-Size %1 KiB, artwork %2 bytes"_s.arg(installedKiB).arg(artworkSize)));
    }

    // Hidden entries are listed too, so a stray dot file at the top fails the test; the list must
    // be exactly usr, so any etc, opt or var folder fails it as well.
    void nothingOutsideUsr() {
        const QStringList top =
            QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(top, QStringList{u"usr"_s});
    }

    // Debian's own package checker, pedantic tags included, finds nothing
    // to say: what an archive would refuse or flag, and what it would merely
    // frown upon.
    void lintianAcceptsThePackage() {
        // --tag-display-limit 0 lifts lintian's limit on repeated tags, so every occurrence shows
        // in the failure text.
        const Run lintian = run(u"lintian"_s, {u"--info"_s, u"--pedantic"_s, u"--display-experimental"_s,
                                               u"--tag-display-limit"_s, u"0"_s, m_package});
        // A non-zero status fails here; the pattern below also catches tags that lintian reports
        // while still exiting 0.
        QVERIFY2(lintian.status == 0, qPrintable(lintian.output));
        const QRegularExpression flagged(u"^[EWIPX]: |hardening-|binary-has-unneeded-section"_s,
                                         QRegularExpression::MultilineOption);
        QVERIFY2(!flagged.match(lintian.output).hasMatch(), qPrintable(lintian.output));
    }

    // The installed programs are hardened as Debian builds its packages:
    // position independent, stack protector, checked libc calls, read-only
    // relocations bound at start, and control-flow protection (IBT and
    // SHSTK), which the C library's start files would take off the link:
    // the indirect branches into them (the entry, DT_INIT, DT_FINI) land
    // on an ENDBR64 of the program's own.
    void programsAreHardened_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("panel") << u"usr/bin/orvanto"_s;
        QTest::newRow("stand-in gadget") << u"usr/libexec/orvanto/orvanto-gadget"_s;
    }
    void programsAreHardened() {
        QFETCH(QString, path);
#ifdef ORVANTO_SANITIZED_BUILD
        QSKIP("a sanitizer build is instrumented, not hardened; the package is built from the normal build");
#endif
        // Both are required: exit status 0 and every listed "yes" line in the verbose report.
        const Run check = run(u"hardening-check"_s, {u"--verbose"_s, installed(path)});
        QVERIFY2(check.status == 0, qPrintable(check.output));
        for (const QString& feature : {u"Position Independent Executable: yes"_s, u"Stack protected: yes"_s,
                                       u"Fortify Source functions: yes"_s, u"Read-only relocations: yes"_s,
                                       u"Immediate binding: yes"_s, u"Control flow integrity: yes"_s})
            QVERIFY2(check.output.contains(feature), qPrintable(check.output));

        // The file header gives the entry point, and the dynamic section gives the DT_INIT and
        // DT_FINI addresses.
        const Run header = run(u"readelf"_s, {u"--file-header"_s, u"--dynamic"_s, installed(path)});
        QCOMPARE(header.status, 0);
        // Two alternatives: group 1 holds the entry address, and groups 2 and 3 hold a tag's name
        // and address. "Entry point address: 0x1a40" leaves group 2 empty, so name is entry and
        // address is 0x1a40; "(INIT) 0x1000" gives INIT and 0x1000.
        const QRegularExpression target(
            u"Entry point address: +(0x[0-9a-f]+)|\\((INIT|FINI)\\) +(0x[0-9a-f]+)"_s);
        // landed counts the targets checked, so a program lacking DT_INIT or DT_FINI fails on the
        // count after the loop rather than inside it.
        QStringList landed;
        for (auto it = target.globalMatch(header.output); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString name = match.captured(2).isEmpty() ? u"entry"_s : match.captured(2);
            const QString address = match.captured(2).isEmpty() ? match.captured(1) : match.captured(3);
            bool isNumber = false;
            const qulonglong start = address.toULongLong(&isNumber, 16);
            QVERIFY(isNumber);
            // arg(start, 0, 16) writes hex without a prefix, hence the literal 0x. The range
            // covers four bytes, the length of one endbr64, so that instruction must be the first
            // one at the target.
            const Run code =
                run(u"objdump"_s, {u"--disassemble"_s, u"--start-address=0x%1"_s.arg(start, 0, 16),
                                   u"--stop-address=0x%1"_s.arg(start + 4, 0, 16), installed(path)});
            QCOMPARE(code.status, 0);
            QVERIFY2(code.output.contains(u"endbr64"_s), qPrintable(name + u": "_s + code.output));
            landed << name;
        }
        QCOMPARE(landed.size(), 3); // the entry, DT_INIT and DT_FINI
    }

    // Installing makes the demo database's shared folder for the engine's
    // group (files made in it join the group); a purge takes it away, a
    // removal keeps it. Run against a scratch root, as dpkg does for one.
    void maintainerScriptsKeepTheDemoFolder() {
        // postinst sets the folder's owner and group, which needs root; without root the test is
        // skipped, not failed.
        if (::geteuid() != 0)
            QSKIP("the folder is made for root and the engine's group: run as root");
        // getent exits non-zero when the group does not exist.
        if (run(u"getent"_s, {u"group"_s, u"firebird"_s}).status != 0)
            QSKIP("no firebird group on this machine (the engine is not installed)");
        const QString& control = m_control;
        // A scratch folder for DPKG_ROOT, separate from the unpacked package in m_root.
        const QString root = m_dir.filePath(u"dpkg-root"_s);
        QVERIFY(QDir().mkpath(root));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // DPKG_ROOT is set so the scripts work under the scratch root and leave this machine's
        // /var alone.
        env.insert(u"DPKG_ROOT"_s, root);
        const QString folder = root + u"/var/lib/orvanto/demo"_s;

        // postinst is run with configure, as dpkg runs it after unpacking.
        const Run installed = run(control + u"/postinst"_s, {u"configure"_s}, env);
        QVERIFY2(installed.status == 0, qPrintable(installed.output));
        const QFileInfo made(folder);
        QVERIFY(made.isDir());
        QCOMPARE(made.group(), u"firebird"_s);
        // Owner root (uid 0) with group firebird.
        QCOMPARE(made.ownerId(), 0u);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
        // The 07777 mask drops the file-type bits. 02775 is setgid with rwxrwxr-x, and setgid on a
        // folder makes new files in it take the folder's group.
        QCOMPARE(status.st_mode & 07777, mode_t(02775));

        // A database file placed in the folder, which remove must keep.
        writeFile(folder + u"/valdore.fdb"_s, "db");
        QCOMPARE(run(control + u"/postrm"_s, {u"remove"_s}, env).status, 0);
        QVERIFY(QFileInfo::exists(folder + u"/valdore.fdb"_s));
        QCOMPARE(run(control + u"/postrm"_s, {u"purge"_s}, env).status, 0);
        // Purge takes away the whole var/lib/orvanto, not only the demo folder inside it.
        QVERIFY(!QFileInfo::exists(root + u"/var/lib/orvanto"_s));
    }

    // The installed prepare-demo adds the demo's alias to the engine's
    // alias file of a scratch root; a removal keeps it, a purge leaves the
    // file byte for byte as it was before, also when lines were added after
    // the demo's. Another prepare-demo entry changed in between is left.
    void purgeTakesTheDemoAliasAway_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("addedLater"); // by the administrator, after prepare-demo
        // A file as the distribution ships it, with a braced block after an entry.
        const QByteArray distribution = "# List of known databases\n"
                                        "security.db = $(dir_secDb)/security3.fdb\n"
                                        "{\n\tRemoteAccess = false\n}\n";
        QTest::newRow("distribution's file") << distribution << QByteArray();
        // The last line has no line end: the demo entry must still start on a line of its own, and
        // purge must give the file back with no line end added.
        QTest::newRow("last line without its end")
            << QByteArray("employee = /srv/employee.fdb") << QByteArray();
        // An empty file must come back empty.
        QTest::newRow("empty file") << QByteArray() << QByteArray();
        // CRLF lines and a last line of spaces only: purge must restore these exact bytes.
        QTest::newRow("CRLF lines and no end")
            << QByteArray("# made elsewhere\r\nerp = /srv/erp.fdb\r\n\r\n   ") << QByteArray();
        QTest::newRow("a line added later") << distribution << QByteArray("erp = /srv/erp.fdb\n");
        // Neither the original text nor the added text ends with a line break.
        QTest::newRow("a line added later, no end before")
            << QByteArray("employee = /srv/employee.fdb") << QByteArray("# ours\nerp = /srv/erp.fdb");
    }
    void purgeTakesTheDemoAliasAway() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, addedLater);
        if (::geteuid() != 0)
            QSKIP("the demo database is made as root: run as root");
        const QString& control = m_control;
        // A fresh scratch root for each data row.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString aliases = root.filePath(u"etc/firebird/3.0/databases.conf"_s);
        QVERIFY(QDir().mkpath(QFileInfo(aliases).path()));
        writeFile(aliases, before);
        // The mode 0640 is checked again after the purge; rewriting the file must not change it.
        QCOMPARE(::chmod(QFile::encodeName(aliases).constData(), 0640), 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME points into the scratch root, and ORVANTO_ALIAS_FILE and ORVANTO_DEMO_DIR steer
        // prepare-demo to scratch paths instead of the machine's.
        env.insert(u"HOME"_s, root.filePath(u"root"_s));
        env.insert(u"ORVANTO_ALIAS_FILE"_s, aliases);
        env.insert(u"ORVANTO_DEMO_DIR"_s, root.filePath(u"var/lib/orvanto/demo"_s));
        // Removed so that values from the shell running the test cannot change what prepare-demo
        // does.
        env.remove(u"ORVANTO_NO_DEMO"_s);
        env.remove(u"FIREBIRD_LOCK"_s);
        QVERIFY(QDir().mkpath(root.filePath(u"root"_s)));
        // The installed script from the unpacked tree, run with no arguments.
        const Run prepare = run(installed(u"usr/share/orvanto/prepare-demo"_s), {}, env);
        QVERIFY2(prepare.status == 0, qPrintable(prepare.output));
        const QByteArray prepared = readFile(aliases);
        // The entry must be a whole line holding the demo database's absolute path, as in
        // "\nVALDORE = <root>/var/lib/orvanto/demo/valdore.fdb\n". The leading newline is required
        // even when before was empty, so the entry is never the file's first line.
        QVERIFY2(prepared.contains(
                     "\nVALDORE = " + root.filePath(u"var/lib/orvanto/demo/valdore.fdb"_s).toUtf8() + "\n"),
                 prepared.constData());
        // Lines an administrator added after the demo's entry, which purge must keep.
        if (!addedLater.isEmpty()) {
            QFile file(aliases);
            QVERIFY(file.open(QIODevice::Append));
            file.write(addedLater);
        }
        // The file as it stands before any of the package's scripts touches it.
        const QByteArray withLater = readFile(aliases);

        // DPKG_ROOT is set only now, for postrm; prepare-demo took its paths from the variables
        // above.
        env.insert(u"DPKG_ROOT"_s, root.path());
        // remove leaves the alias file unchanged byte for byte.
        QCOMPARE(run(control + u"/postrm"_s, {u"remove"_s}, env).status, 0);
        QCOMPARE(readFile(aliases), withLater);
        const Run purge = run(control + u"/postrm"_s, {u"purge"_s}, env);
        // Purge must be silent: any output fails the test.
        QVERIFY2(purge.status == 0 && purge.output.isEmpty(), qPrintable(purge.output));
        // Exactly the starting bytes plus the added ones: the demo's lines, marker lines included,
        // are gone.
        QCOMPARE(readFile(aliases), before + addedLater);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(aliases).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0640));
        // The demo folder that prepare-demo made is gone, together with its parent.
        QVERIFY(!QFileInfo::exists(root.filePath(u"var/lib/orvanto"_s)));

        // prepare-demo --remove does the same; a second purge finds nothing to do.
        QCOMPARE(run(installed(u"usr/share/orvanto/prepare-demo"_s), {}, env).status, 0);
        QVERIFY(readFile(aliases) != before + addedLater);
        const Run remove = run(installed(u"usr/share/orvanto/prepare-demo"_s), {u"--remove"_s}, env);
        QVERIFY2(remove.status == 0, qPrintable(remove.output));
        QCOMPARE(readFile(aliases), before + addedLater);
        // With no demo entry left, a purge changes nothing.
        QCOMPARE(run(control + u"/postrm"_s, {u"purge"_s}, env).status, 0);
        QCOMPARE(readFile(aliases), before + addedLater);
    }

    // An entry whose marked lines were changed is the administrator's now.
    void purgeKeepsAChangedDemoEntry() {
        const QString& control = m_control;
        const QString postrm = QString::fromUtf8(readFile(control + u"/postrm"_s));
        // The marker lines are read from postrm's own shell assignments, demo_alias_begin='...'
        // and demo_alias_end='...', so the test uses whatever those assignments hold.
        const QRegularExpression marker(u"^demo_alias_begin='(.*)'$"_s, QRegularExpression::MultilineOption);
        const QRegularExpression end(u"^demo_alias_end='(.*)'$"_s, QRegularExpression::MultilineOption);
        QVERIFY(marker.match(postrm).hasMatch() && end.match(postrm).hasMatch());
        QTemporaryDir root;
        const QString aliases = root.filePath(u"etc/firebird/3.0/databases.conf"_s);
        QVERIFY(QDir().mkpath(QFileInfo(aliases).path()));
        // An entry framed by both markers whose inside differs from what prepare-demo writes:
        // VALDORE points elsewhere and an erp line was added.
        const QByteArray edited = marker.match(postrm).captured(1).toUtf8() +
                                  "\nVALDORE = /srv/demo.fdb\nerp = /srv/erp.fdb\n" +
                                  end.match(postrm).captured(1).toUtf8() + "\n";
        writeFile(aliases, edited);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DPKG_ROOT"_s, root.path());
        QCOMPARE(run(control + u"/postrm"_s, {u"purge"_s}, env).status, 0);
        // Purge leaves the changed entry unchanged byte for byte.
        QCOMPARE(readFile(aliases), edited);
    }

    void metainfoIsValid() {
        const QString metainfo = installed(u"usr/share/metainfo/br.com.morvelt.orvanto.metainfo.xml"_s);
        QVERIFY(QFileInfo(metainfo).isFile());
        // --no-net keeps validation offline, and --pedantic also reports minor remarks.
        const Run validate =
            run(u"appstreamcli"_s, {u"validate"_s, u"--no-net"_s, u"--pedantic"_s, metainfo});
        QVERIFY2(validate.status == 0, qPrintable(validate.output));
        const QString text = QString::fromUtf8(readFile(metainfo));
        // The launchable must name the desktop file this package installs, and a default
        // screenshot must be present.
        QVERIFY(text.contains(u"<launchable type=\"desktop-id\">orvanto.desktop</launchable>"_s));
        QVERIFY(text.contains(u"<screenshot type=\"default\">"_s));
    }

    // Installed programs carry no debug information; it ships in the
    // debug-symbols package, found through the programs' debug link.
    void debugInformationIsSplitOff_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("panel") << u"usr/bin/orvanto"_s;
        QTest::newRow("stand-in gadget") << u"usr/libexec/orvanto/orvanto-gadget"_s;
    }
    void debugInformationIsSplitOff() {
        QFETCH(QString, path);
        // --wide keeps long section names whole in the listing.
        const Run sections = run(u"readelf"_s, {u"--section-headers"_s, u"--wide"_s, installed(path)});
        QCOMPARE(sections.status, 0);
        // No .debug_info but a .gnu_debuglink section: the debug data was moved out and a link to
        // it left behind.
        QVERIFY2(!sections.output.contains(u".debug_info"_s), qPrintable(path));
        QVERIFY2(sections.output.contains(u".gnu_debuglink"_s), qPrintable(path));
        // The .ddeb is only listed; files under /usr/lib/debug/.build-id/ are where debuggers look
        // symbols up by build id.
        const Run contents = run(u"dpkg-deb"_s, {u"--contents"_s, m_debugPackage});
        QVERIFY2(contents.output.contains(u"/usr/lib/debug/.build-id/"_s), qPrintable(contents.output));
    }

    // Every file the manual page names under /usr/share/doc is in the
    // package, and the README there is this source tree's.
    void manualPagePointsAtInstalledDocs() {
        // zcat decompresses the page, which is then read as text with its markup.
        const Run page = run(u"zcat"_s, {installed(u"usr/share/man/man1/orvanto.1.gz"_s)});
        QCOMPARE(page.status, 0);
        // A path runs up to the next whitespace.
        const QRegularExpression docPath(u"/usr/share/doc/[^\\s]+"_s);
        QStringList named;
        for (auto it = docPath.globalMatch(page.output); it.hasNext();)
            named << it.next().captured();
        QVERIFY2(!named.isEmpty(), qPrintable(page.output));
        // mid(1) drops the leading slash for installed().
        for (const QString& path : named)
            QVERIFY2(QFileInfo(installed(path.mid(1))).isFile(), qPrintable(path));
        // The page must name the files itself rather than send the reader to the README.
        QVERIFY2(!page.output.contains(u"see the README"_s, Qt::CaseInsensitive), qPrintable(page.output));
        const Run readme = run(u"zcat"_s, {installed(u"usr/share/doc/orvanto/README.md.gz"_s)});
        // The installed README must decompress to exactly the source tree's README.md.
        QCOMPARE(readme.output.toUtf8(), readFile(QStringLiteral(ORVANTO_SOURCE_DIR "/README.md")));
    }

    void desktopEntryStartsTheInstalledProgram() {
        const QString entry =
            QString::fromUtf8(readFile(installed(u"usr/share/applications/orvanto.desktop"_s)));
        // The line breaks on both sides make this a whole-line match, so an Exec with arguments or
        // a path would fail. The bare name is found through PATH, in usr/bin, which is checked
        // below.
        QVERIFY(entry.contains(u"\nExec=orvanto\n"_s));
        // The icon is looked up by name, matching the hicolor orvanto.png files that
        // installedFiles checks.
        QVERIFY(entry.contains(u"\nIcon=orvanto\n"_s));
        QVERIFY(QFileInfo(installed(u"usr/bin/orvanto"_s)).isExecutable());
    }

    // The installed preparation script links the 13 gadget names to the
    // installed stand-in, wherever the package was unpacked.
    void installedDemoPreparationUsesTheInstalledGadget() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // HOME, the alias file and the demo folder all point into the scratch folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.insert(u"ORVANTO_ALIAS_FILE"_s, home.filePath(u"databases.conf"_s));
        env.insert(u"ORVANTO_DEMO_DIR"_s, home.filePath(u"shared/demo"_s)); // never the machine's folder
        // ORVANTO_GADGET is removed, so prepare-demo has to find the gadget by itself.
        env.remove(u"ORVANTO_GADGET"_s);
        env.remove(u"ORVANTO_NO_DEMO"_s);
        // An empty alias file for prepare-demo to add to.
        writeFile(home.filePath(u"databases.conf"_s), "");
        const Run prepare = run(installed(u"usr/share/orvanto/prepare-demo"_s), {}, env);
        QVERIFY2(prepare.status == 0, qPrintable(prepare.output));

        // canonicalFilePath resolves links, so each link must end at the unpacked gadget, not at a
        // copy or at a /usr path.
        const QString gadget =
            QFileInfo(installed(u"usr/libexec/orvanto/orvanto-gadget"_s)).canonicalFilePath();
        // The links go into this folder under HOME, one for each catalogue entry, named after its
        // executable.
        const QDir folder(home.filePath(u"Morvelt/Gadgets VUX"_s));
        for (const Gadget& entry : GadgetCatalogue) {
            const QFileInfo link(folder.filePath(QString::fromUtf8(entry.executable)));
            QVERIFY2(link.isSymLink(), qPrintable(link.filePath()));
            QCOMPARE(link.canonicalFilePath(), gadget);
        }
    }
};

ORVANTO_TEST_MAIN(TestPackage)
#include "tst_package.moc"
