// A fax-log refresh from the stand-in service into the real table, for logs of several
// sizes in one run: the fax-log action (the request, the reply read into rows) and the
// model reset that follows it, until the table holds every row and has painted them.
// bench/fax_log.sh compares the sizes.
//
// Before each refresh the table is emptied outside the clock, so every refresh fills
// an empty table, as the first one after the program's start does. Beside it, the same
// request through the same transport alone, without controller or window: what the
// refresh costs beyond it is the wait on a worker thread, the rows and the table.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/protocol.h"
#include "core/service_transport.h"
#include "qt_window_test_support.h"
#include "standin_service.h"

namespace {

using quillora::qt::FaxLogModel;
using quillora::qt::testing::ControlledWindow;
using quillora::testing::StandInService;

// A customer who has faxed a lot: each record like those the service sends.
std::vector<std::string> faxLogRecords(int count) {
    std::vector<std::string> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        records.push_back("item" + n + "&date=12/" + std::to_string(1 + i % 28) +
                          "/2026 09:30&fax=212555" + std::to_string(1000 + i % 9000) +
                          "&status=Sent&attention=Recipient " + n +
                          "&pages=" + std::to_string(1 + i % 9));
    }
    return records;
}

class FaxLogRoad {
public:
    FaxLogRoad() {
        app.preferences.values = {{"userID", StandInService::kDemoLoginName},
                                  {"dbUserID", StandInService::kDemoUserID}};
        app.credentials.passwords = {{"loginPass", StandInService::kDemoPassword}};
        app.start();
        app.window.selectTab(app.controller.quillTabView(), 1);
        // The web view and its first page come after the first paint: let them settle
        // before anything is measured.
        if (!QTest::qWaitForWindowExposed(&app.mainWindow()) || !QTest::qWaitFor([this] {
                return app.window.webEngineView(app.controller.webView());
            })) {
            throw std::runtime_error("the window did not come up");
        }
        QTest::qWait(500);
        QObject::connect(model(), &QAbstractItemModel::modelReset, [this] { ++resets_; });
    }

    void setRecords(int count) {
        if (count != records_) {
            service.setFaxLog(StandInService::kDemoLoginName, faxLogRecords(count));
            records_ = count;
        }
    }

    // The fax-log button's refresh, then the event loop until the table shows the rows.
    int refresh() {
        resets_ = 0;
        app.controller.fl_faxLogUpdate(nullptr);
        return showRows();
    }
    // The controller reloads the table once a row; the table must not follow each one.
    int resetsOfLastRefresh() const { return resets_; }

    int clear() {
        app.controller.clearFaxLog(nullptr);
        return showRows();
    }

    // The refresh's request as the controller makes it, fetched on this thread.
    std::optional<std::string> fetch() const {
        const std::string loginName[] = {StandInService::kDemoLoginName};
        return quillora::fetchServiceReply(
            quillora::serviceRequestURL(service.serviceHost(), quillora::ServiceRequest::FaxLog,
                                        loginName),
            std::nullopt, "", {});
    }

private:
    FaxLogModel* model() const { return app.window.faxLogModel(app.controller.tableView()); }

    int showRows() {
        while (model()->isResetPending()) {
            QCoreApplication::processEvents();
        }
        table()->viewport()->repaint();
        return model()->rowCount();
    }

    QTableView* table() const {
        return app.mainWindow().findChild<QTableView*>(QStringLiteral("fl_faxLogTableView"));
    }

    StandInService service;
    ControlledWindow app{service.settings()};
    int records_ = -1;
    int resets_ = 0;
};

FaxLogRoad* road = nullptr;

void BM_FaxLogRefresh(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    road->setRecords(count);
    for (auto _ : state) {
        state.PauseTiming();
        road->clear();
        state.ResumeTiming();
        if (road->refresh() != count) {
            state.SkipWithError("the table does not hold every record");
            break;
        }
        if (road->resetsOfLastRefresh() != 1) {
            state.SkipWithError("the table was reset more than once in one refresh");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_FaxLogFetch(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    road->setRecords(count);
    for (auto _ : state) {
        const std::optional<std::string> reply = road->fetch();
        if (!reply) {
            state.SkipWithError("the fax-log request failed");
            break;
        }
        benchmark::DoNotOptimize(reply->data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Wall-clock time: the request is served by another process and, in the refresh, waited
// for on a worker thread, so the main thread's CPU time would leave most of it out.
void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_FaxLogRefresh)->Apply(sizes);
BENCHMARK(BM_FaxLogFetch)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Qt WebEngine, which the window loads for its pay area, needs this before the
    // application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    auto fixture = std::make_unique<FaxLogRoad>();
    road = fixture.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
