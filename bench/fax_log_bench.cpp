// A fax-log refresh into the real table, as the fax-log button does it: the request, the
// reply read into rows, and the model reset that follows, until the table holds every
// row and has painted them. One refresh a process, so that the process's peak memory is
// that of one log size (bench/fax_log.sh runs the sizes alternated).
//
//   fax_log_bench --write-reply COUNT FILE   writes the service's reply of COUNT records
//   fax_log_bench COUNT SERVICE_HOST         refreshes a log of COUNT records from the
//                                            server at SERVICE_HOST ("127.0.0.1:port"),
//                                            which must answer the fax-log request with it
//
// The refresh prints its seconds last ("elapsed 1.234"). Before it, with the window up
// and its web view settled, one refresh of the same server's log runs unmeasured and
// the table is emptied again, so that the measured refresh fills an empty table with
// warm code, as the first refresh after a start does on a machine that has run it.

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_tool.h"
#include "qt_window_test_support.h"

namespace {

using quillora::bench::fail;
using quillora::qt::FaxLogModel;
using quillora::qt::testing::ControlledWindow;

// A customer who has faxed a lot: each record like those the service sends.
std::string faxLogReply(int count) {
    std::string reply = "OK.FaxLog,";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        reply += (i ? "," : "") +
                 ("item" + n + "&date=12/" + std::to_string(1 + i % 28) + "/2026 09:30&fax=212555" +
                  std::to_string(1000 + i % 9000) + "&status=Sent&attention=Recipient " + n +
                  "&pages=" + std::to_string(1 + i % 9));
    }
    return reply;
}

class FaxLogRoad {
public:
    explicit FaxLogRoad(const std::string& serviceHost)
        : app({serviceHost, "www.quillora.test", "support@quillora.test", "127.0.0.1:1", "bench",
               "bench"}) {
        app.preferences.values = {{"userID", "bench@quillora.test"}, {"dbUserID", "100042"}};
        app.credentials.passwords = {{"loginPass", "bench"}};
        app.start();
        app.window.selectTab(app.controller.quillTabView(), 1);
        // The web view and its first page come after the first paint: let them settle
        // before anything is measured.
        if (!QTest::qWaitForWindowExposed(&app.mainWindow()) || !QTest::qWaitFor([this] {
                return app.window.webEngineView(app.controller.webView());
            })) {
            fail("the window did not come up");
        }
        QTest::qWait(500);
    }

    // The fax-log button's refresh, then the event loop until the table shows the rows.
    int refresh() {
        app.controller.fl_faxLogUpdate(nullptr);
        return showRows();
    }

    int clear() {
        app.controller.clearFaxLog(nullptr);
        return showRows();
    }

private:
    FaxLogModel* model() const { return app.window.faxLogModel(app.controller.tableView()); }

    int showRows() {
        while (model()->isResetPending()) {
            QCoreApplication::processEvents();
        }
        app.mainWindow()
            .findChild<QTableView*>(QStringLiteral("fl_faxLogTableView"))
            ->viewport()
            ->repaint();
        return model()->rowCount();
    }

    ControlledWindow app;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write-reply") {
        std::ofstream(argv[3], std::ios::binary) << faxLogReply(std::stoi(argv[2]));
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s COUNT SERVICE_HOST | --write-reply COUNT FILE\n", argv[0]);
        return 2;
    }
    const int count = std::stoi(argv[1]);
    // Qt WebEngine, which the window loads for its pay area, needs this before the
    // application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    FaxLogRoad road(argv[2]);
    if (road.refresh() != count || road.clear() != 0) {
        fail("the unmeasured refresh did not fill and empty the table");
    }
    const quillora::bench::Stopwatch stopwatch;
    if (road.refresh() != count) {
        fail("the table does not hold every record");
    }
    stopwatch.report();
    std::fflush(nullptr);
    std::_Exit(0);  // the window's teardown is no part of the measurement
}
