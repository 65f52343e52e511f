// The Windows program's dialog10k figure under Wine, against the server
// the build machine's side started (its bulk database in
// ORVANTO_TEST_FB_BULK): the settings dialog built and shown until its
// first frame, its branch list read through the shipped client | the
// client's bare C calls (load, attach, query, fetch all, detach) and one
// addItems of the same texts. Writes "round dialog10k_win N ours floor"
// lines, in seconds, to the file given.
//
//   bench_windows --rounds N --out FILE

#include "BenchSupport.h"
#include "TestDatabases.h"

#include "app/BusyWait.h"
#include "config_dialog/TfrmConfig.h"
#include "database/BlockingCall.h"
#include "platform/Platform.h"
#include "settings/Settings.h"
#include "ui/Application.h"
#include "ui/Resources.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

#include <ibase.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_windows: %s\n", what.c_str());
    std::exit(1);
}

struct DialogFigure {
    QString server = qEnvironmentVariable(testenv::Server);
    QString path = qEnvironmentVariable("ORVANTO_TEST_FB_BULK");
    QString user = qEnvironmentVariable(testenv::User);
    QString password = qEnvironmentVariable(testenv::Password);
    Settings values;

    void setUp() {
        if (server.isEmpty() || path.isEmpty())
            fail("run through orvanto_wine_database_host --bulk 10000");
        values.LocRem = QStringLiteral("R");
        values.Comp = QStringLiteral("0");
        values.Servidor = server;
        values.Protocolo = QStringLiteral("0");
        values.CaminhoBanco = path;
        values.Usuario = user;
        values.Senha = password;
        values.DiretorioGadgets = QStringLiteral("C:\\Gadgets\\");
        values.Filial = QStringLiteral("0005000");
        SalvaIni(values);
    }

    double ours() {
        CarregaConfig(values); // as the panel left them
        const auto start = Clock::now();
        auto dialog = std::make_unique<TfrmConfig>(nullptr, values);
        bench::FirstFrame frame(dialog.get());
        dialog->show();
        if (!frame.wait(60))
            fail("no frame within 60 s");
        const double t = seconds(start);
        if (dialog->findChild<QComboBox*>(QStringLiteral("ppbFiliais"))->count() != 10000)
            fail("the dialog did not list the 10,000 branches");
        return t;
    }

    // The client's C calls written out bare: fixed buffers, one text per row.
    double floor() {
        const QByteArray name = (server + u':' + path).toLocal8Bit();
        const QByteArray userBytes = user.toLatin1();
        const QByteArray passwordBytes = password.toLatin1();
        std::vector<char> dpb{isc_dpb_version1, isc_dpb_user_name, char(userBytes.size())};
        dpb.insert(dpb.end(), userBytes.begin(), userBytes.end());
        dpb.push_back(isc_dpb_password);
        dpb.push_back(char(passwordBytes.size()));
        dpb.insert(dpb.end(), passwordBytes.begin(), passwordBytes.end());
        dpb.push_back(isc_dpb_lc_ctype);
        dpb.push_back(4);
        dpb.insert(dpb.end(), {'U', 'T', 'F', '8'});
        const auto start = Clock::now();
        HMODULE lib = ::LoadLibraryW(L"fbclient.dll");
        if (!lib)
            fail("fbclient.dll not found");
        QStringList items;
        try {
            items = bench::bareBranchItems(
                [lib](const char* fn) { return reinterpret_cast<void*>(::GetProcAddress(lib, fn)); }, name,
                dpb);
        } catch (const std::exception& error) {
            fail(error.what());
        }
        QComboBox list;
        list.addItems(items);
        const double t = seconds(start);
        if (list.count() != 10000)
            fail("the floor did not list the 10,000 branches");
        return t;
    }
};

} // namespace

int main(int argc, char** argv) {
    OrvantoApplication app(argc, argv);
    setUpOrvantoProcess(app);
    if (const QString missing = initOrvantoResources(); !missing.isEmpty())
        fail(missing.toStdString());
    // As the program runs: client calls on a worker while the windows paint.
    setBlockingCallRunner(runWhilePainting);
    int rounds = 9;
    QString out;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--rounds")
            rounds = args[i + 1].toInt();
        else if (args[i] == u"--out")
            out = args[i + 1];
        else
            fail("unknown argument " + args[i].toStdString());
    }
    QFile report(out);
    if (out.isEmpty() || rounds < 1 || !report.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("usage: bench_windows --rounds N --out FILE");
    QDir(settingsFolder()).removeRecursively();
    DialogFigure dialog;
    dialog.setUp();
    // One unrecorded pass: libraries, fonts and caches warm.
    dialog.ours();
    dialog.floor();
    for (int round = 1; round <= rounds; ++round) {
        std::vector<double> ours, floor;
        for (int rep = 0; rep < 3; ++rep) {
            if ((round + rep) % 2) {
                ours.push_back(dialog.ours());
                floor.push_back(dialog.floor());
            } else {
                floor.push_back(dialog.floor());
                ours.push_back(dialog.ours());
            }
        }
        report.write(QStringLiteral("round dialog10k_win %1 %2 %3\n")
                         .arg(round)
                         .arg(median(ours), 0, 'f', 9)
                         .arg(median(floor), 0, 'f', 9)
                         .toLatin1());
        report.flush();
    }
    QDir(settingsFolder()).removeRecursively();
    setBlockingCallRunner({});
    std::fflush(nullptr);
    // A call left inside the client would hold the end: the figures are written.
    std::_Exit(0);
}
