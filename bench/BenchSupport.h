#pragma once

// What the in-process figures of both builds share: the clock, the median
// of a round, a window's first frame, and the floor of the dialog figures,
// the client's bare C calls.

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Processes events until a widget of window has been painted; the frame
// is complete when the call that painted it returns, since the whole
// window is drawn and flushed in one pass.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~FirstFrame() override { qApp->removeEventFilter(this); }

    // False when no frame came within bound seconds.
    bool wait(double bound) {
        const auto start = Clock::now();
        while (!m_painted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (seconds(start) > bound)
                return false;
        }
        return true;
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

// The branch list's query written straight over the client's C calls, each
// looked up by symbol from a loaded library: attach with the parameter
// block given, start, prepare, execute, fetch every row into "code - name"
// texts from fixed buffers, free, commit, detach. Throws
// std::runtime_error naming the call that failed.
inline QStringList bareBranchItems(const std::function<void*(const char*)>& symbol, const QByteArray& name,
                                   const std::vector<char>& dpb) {
    auto sym = [&](const char* fn) {
        void* p = symbol(fn);
        if (!p)
            throw std::runtime_error(std::string("missing ") + fn);
        return p;
    };
    auto attach = reinterpret_cast<decltype(&isc_attach_database)>(sym("isc_attach_database"));
    auto startTr = reinterpret_cast<decltype(&isc_start_transaction)>(sym("isc_start_transaction"));
    auto alloc = reinterpret_cast<decltype(&isc_dsql_allocate_statement)>(sym("isc_dsql_allocate_statement"));
    auto prepare = reinterpret_cast<decltype(&isc_dsql_prepare)>(sym("isc_dsql_prepare"));
    auto execute = reinterpret_cast<decltype(&isc_dsql_execute)>(sym("isc_dsql_execute"));
    auto fetch = reinterpret_cast<decltype(&isc_dsql_fetch)>(sym("isc_dsql_fetch"));
    auto freeStmt = reinterpret_cast<decltype(&isc_dsql_free_statement)>(sym("isc_dsql_free_statement"));
    auto commit = reinterpret_cast<decltype(&isc_commit_transaction)>(sym("isc_commit_transaction"));
    auto detach = reinterpret_cast<decltype(&isc_detach_database)>(sym("isc_detach_database"));
    const char* query = "SELECT CODEMPRESA, NOMEEMPRESA FROM FILIAIS WHERE FILIALATIVA <> 'N'";

    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    if (attach(status, short(name.size()), name.constData(), &db, short(dpb.size()), dpb.data()))
        throw std::runtime_error("attach failed");
    if (startTr(status, &tr, 1, &db, 0, nullptr))
        throw std::runtime_error("start failed");
    if (alloc(status, &db, &stmt))
        throw std::runtime_error("allocate failed");
    alignas(XSQLDA) char sqlda[XSQLDA_LENGTH(2)] = {};
    auto* out = reinterpret_cast<XSQLDA*>(sqlda);
    out->version = SQLDA_VERSION1;
    out->sqln = 2;
    if (prepare(status, &tr, &stmt, 0, query, SQL_DIALECT_V6, out))
        throw std::runtime_error("prepare failed");
    char buffers[2][512];
    ISC_SHORT nulls[2];
    for (int i = 0; i < 2; ++i) {
        if (out->sqlvar[i].sqllen + 2 > int(sizeof buffers[i]))
            throw std::runtime_error("column too wide");
        out->sqlvar[i].sqldata = buffers[i];
        out->sqlvar[i].sqlind = &nulls[i];
    }
    if (execute(status, &tr, &stmt, SQL_DIALECT_V6, nullptr))
        throw std::runtime_error("execute failed");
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
    return items;
}

} // namespace bench
