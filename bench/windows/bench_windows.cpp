// The Windows program's dialog10k figure under Wine, against the server
// the build machine's side started (its bulk database in
// ORVANTO_TEST_FB_BULK): the settings dialog built and shown until its
// first frame, its branch list read through the shipped client | the
// client's bare C calls (load, attach, query, fetch all, detach) and one
// addItems of the same texts. Writes "round dialog10k_win N ours floor"
// lines, in seconds, to the file given.
//
//   bench_windows --rounds N --out FILE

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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_windows: %s\n", what.c_str());
    std::exit(1);
}

// Processes events until a widget of the window has been painted.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~FirstFrame() override { qApp->removeEventFilter(this); }
    void wait() {
        const auto start = Clock::now();
        while (!m_painted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (seconds(start) > 60)
                fail("no frame within 60 s");
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window)
            m_painted = true;
        return false;
    }

private:
    QWidget* m_window;
    bool m_painted = false;
};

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
        FirstFrame frame(dialog.get());
        dialog->show();
        frame.wait();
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
        const char* query = "SELECT CODEMPRESA, NOMEEMPRESA FROM FILIAIS WHERE FILIALATIVA <> 'N'";
        const auto start = Clock::now();

        HMODULE lib = ::LoadLibraryW(L"fbclient.dll");
        if (!lib)
            fail("fbclient.dll not found");
        auto sym = [&](const char* fn) {
            auto p = ::GetProcAddress(lib, fn);
            if (!p)
                fail(std::string("missing ") + fn);
            return reinterpret_cast<void*>(p);
        };
        auto attach = reinterpret_cast<decltype(&isc_attach_database)>(sym("isc_attach_database"));
        auto startTr = reinterpret_cast<decltype(&isc_start_transaction)>(sym("isc_start_transaction"));
        auto alloc =
            reinterpret_cast<decltype(&isc_dsql_allocate_statement)>(sym("isc_dsql_allocate_statement"));
        auto prepare = reinterpret_cast<decltype(&isc_dsql_prepare)>(sym("isc_dsql_prepare"));
        auto execute = reinterpret_cast<decltype(&isc_dsql_execute)>(sym("isc_dsql_execute"));
        auto fetch = reinterpret_cast<decltype(&isc_dsql_fetch)>(sym("isc_dsql_fetch"));
        auto freeStmt = reinterpret_cast<decltype(&isc_dsql_free_statement)>(sym("isc_dsql_free_statement"));
        auto commit = reinterpret_cast<decltype(&isc_commit_transaction)>(sym("isc_commit_transaction"));
        auto detach = reinterpret_cast<decltype(&isc_detach_database)>(sym("isc_detach_database"));

        ISC_STATUS_ARRAY status{};
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        if (attach(status, short(name.size()), name.constData(), &db, short(dpb.size()), dpb.data()))
            fail("attach failed");
        if (startTr(status, &tr, 1, &db, 0, nullptr))
            fail("start failed");
        if (alloc(status, &db, &stmt))
            fail("allocate failed");
        alignas(XSQLDA) char sqlda[XSQLDA_LENGTH(2)] = {};
        auto* out = reinterpret_cast<XSQLDA*>(sqlda);
        out->version = SQLDA_VERSION1;
        out->sqln = 2;
        if (prepare(status, &tr, &stmt, 0, query, SQL_DIALECT_V6, out))
            fail("prepare failed");
        char buffers[2][512];
        ISC_SHORT nulls[2];
        for (int i = 0; i < 2; ++i) {
            if (out->sqlvar[i].sqllen + 2 > int(sizeof buffers[i]))
                fail("column too wide");
            out->sqlvar[i].sqldata = buffers[i];
            out->sqlvar[i].sqlind = &nulls[i];
        }
        if (execute(status, &tr, &stmt, SQL_DIALECT_V6, nullptr))
            fail("execute failed");
        QStringList items;
        auto text = [](const char* data) {
            unsigned short n;
            std::memcpy(&n, data, sizeof n);
            return QString::fromUtf8(data + 2, n);
        };
        while (fetch(status, &stmt, SQL_DIALECT_V6, out) == 0)
            items.append(text(buffers[0]) + QStringLiteral(" - ") + text(buffers[1]));
        freeStmt(status, &stmt, DSQL_drop);
        commit(status, &tr);
        detach(status, &db);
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
