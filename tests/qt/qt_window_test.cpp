// The window operations on Qt Widgets, where their realisation could go wrong.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "controller_harness.h"
#include "log_capture.h"
#include "qt/qt_file_chooser.h"
#include "qt/qt_startup.h"
#include "qt/qt_strings.h"
#include "qt_window_test_support.h"

namespace quillora::qt {
namespace {

using quillora::qt::testing::LoadedWindow;
using quillora::qt::testing::ModalHandler;
using quillora::qt::testing::waitFor;
using quillora::testing::LogCapture;

// Each test gets a loaded window (`window` and `mainWindow`). `widget` finds a child by its object
// name and returns null when none has that name.
class QtWindowTest : public ::testing::Test, protected LoadedWindow {
protected:
    template <class Widget>
    Widget* widget(const char* name) const {
        return mainWindow->findChild<Widget*>(QString::fromLatin1(name));
    }
};

// Alerts ------------------------------------------------------------------------------

TEST_F(QtWindowTest, AnAlertShowsTitleAndTextExactlyWithOnlyTheDefaultButton) {
    // Trailing blanks, line breaks and markup-like text must all appear unchanged in the alert.
    const std::pair<std::string, std::string> cases[] = {
        {"Quillora ",
         "There was a problem communicating with www.quillora.test \n\nPlease try again."},
        {"Quillora", "Welcome, you can begin faxing."},
        {"<b>Quillora</b>", "<i>not markup</i> & <a href=\"x\">no link</a>"},
    };
    for (const auto& [title, text] : cases) {
        SCOPED_TRACE(title);
        QString shownText, shownInformative;
        int buttons = 0;
        bool okIsDefault = false, applicationModal = false, plainText = false, holding = false;
        // Runs on the alert while it is open, reads what it shows, then presses OK so that
        // showAlert can return.
        ModalHandler user([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A failing ASSERT here returns only from the handler, not from the test.
            ASSERT_NE(box, nullptr);
            shownText = box->text();
            shownInformative = box->informativeText();
            buttons = static_cast<int>(box->buttons().size());
            okIsDefault = box->defaultButton() == box->button(QMessageBox::Ok);
            applicationModal = box->windowModality() == Qt::ApplicationModal;
            // If the informative label is not found, `plainText` stays false and the test fails.
            const auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
            plainText = box->textFormat() == Qt::PlainText && informative &&
                        informative->textFormat() == Qt::PlainText;
            // Sampled while the alert is open: callbacks must be held for as long as it stays
            // open.
            holding = window.isHoldingCallbacks();
            box->button(QMessageBox::Ok)->click();
        });
        window.showAlert(title, text);
        EXPECT_EQ(toStdString(shownText), title);
        EXPECT_EQ(toStdString(shownInformative), text);
        EXPECT_EQ(buttons, 1);
        EXPECT_TRUE(okIsDefault);
        EXPECT_TRUE(applicationModal);
        EXPECT_TRUE(plainText);
        EXPECT_TRUE(holding);
        EXPECT_FALSE(window.isHoldingCallbacks());
    }
}

// Texts -------------------------------------------------------------------------------

TEST_F(QtWindowTest, TextsComeBackExactlyAsTheyWereSet) {
    const std::string texts[] = {
        "",
        "  blanks around  ",
        "line\n\nafter an empty line\n",
        "no\u00a0break space, tab\tand \u4e2d\u56fd",
        "<b>not bold</b>",
    };
    // Three kinds of widget under one handle type, so each one's round trip is checked.
    auto* field = window.bind<TextField>("sf_fromTxt");    // a line edit
    auto* label = window.bind<TextField>("sf_creditTxt");  // a label
    auto* cover = window.bind<TextView>("sf_coverTxt");    // a text view
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        window.setTextViewText(cover, text);
        EXPECT_EQ(window.textViewText(cover), text);
        // Texts containing a line break are set only on the text view; the line edit and the label
        // are given single-line texts only.
        if (text.find('\n') == std::string::npos) {
            window.setFieldText(field, text);
            EXPECT_EQ(window.fieldText(field), text);
            window.setFieldText(label, text);
            EXPECT_EQ(window.fieldText(label), text);
        }
    }
    // A plain-text label shows "<b>" literally instead of rendering bold.
    EXPECT_EQ(widget<QLabel>("sf_creditTxt")->textFormat(), Qt::PlainText);
}

TEST_F(QtWindowTest, TheComboBoxGivesItsTypedTextAndNullHandlesGiveNothing) {
    auto* combo = window.bind<ComboBox>("fl_faxLogComboBox");
    // Typed into the combo box's own line edit; the leading and trailing blanks must come back as
    // well.
    QTest::keyClicks(widget<QComboBox>("fl_faxLogComboBox")->lineEdit(), " 12/14-555-sent-Bo-Al ");
    EXPECT_EQ(window.fieldText(combo), " 12/14-555-sent-Bo-Al ");

    // Null handles: reads give empty strings, and writes and loads do nothing and do not crash.
    EXPECT_EQ(window.fieldText(nullptr), "");
    EXPECT_EQ(window.textViewText(nullptr), "");
    EXPECT_EQ(window.selectedPopUpTitle(nullptr), "");
    window.setControlHidden(nullptr, true);
    window.setFieldText(nullptr, "nothing");
    window.loadPage(nullptr, "https://www.quillora.test/");
}

TEST_F(QtWindowTest, ATextViewMadeNotEditableTakesNoTypingButStaysSelectable) {
    auto* attachment = window.bind<TextView>("sf_upload1Txt");
    auto* edit = widget<QPlainTextEdit>("sf_upload1Txt");
    window.setTextViewEditable(attachment, true);
    EXPECT_FALSE(edit->isReadOnly());
    window.setTextViewEditable(attachment, false);
    window.setTextViewText(attachment, "/home/me/letter.pdf");
    // Typing into the read-only view leaves its text unchanged, while keyboard selection stays
    // possible.
    QTest::keyClicks(edit, "typed");
    EXPECT_EQ(window.textViewText(attachment), "/home/me/letter.pdf");
    EXPECT_TRUE(edit->textInteractionFlags() & Qt::TextSelectableByKeyboard);
}

// The country pop-up ------------------------------------------------------------------

TEST_F(QtWindowTest, APopUpEntryStandsOnceAtTheEndAndTheChoiceSurvives) {
    struct Case {
        const char* name;
        std::vector<std::string> added;
        std::string chosenBefore;  // chosen after the first entries, before the rest
        std::vector<std::string> entries;
        std::string selected;
    };
    const Case cases[] = {
        {"a title added twice stands once, at the end, and stays chosen",
         {"USA - United States", "France", "USA - United States"},
         "",
         {"France", "USA - United States"},
         "USA - United States"},
        {"trailing blanks and letter case make other titles",
         {"Japan ", "Japan", "japan", "Japan "},
         "",
         {"Japan", "japan", "Japan "},
         "Japan "},
        {"the chosen entry stays chosen when the list is built again",
         {"USA - United States", "France", "Greece - Ελλάδα", "USA - United States", "France",
          "Greece - Ελλάδα"},
         "France",
         {"USA - United States", "France", "Greece - Ελλάδα"},
         "France"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LoadedWindow fresh;
        auto* popUp = fresh.window.bind<PopUpButton>("sf_countryBtn");
        auto* combo = fresh.mainWindow->findChild<QComboBox*>("sf_countryBtn");
        // With six titles, half is 3: "France" is chosen after the first three are added, and then
        // the three repeats follow.
        const std::size_t half = test.added.size() / 2;
        for (std::size_t i = 0; i < test.added.size(); ++i) {
            // Only cases with a non-empty `chosenBefore` choose an entry partway through.
            if (i == half && !test.chosenBefore.empty()) {
                combo->setCurrentText(toQString(test.chosenBefore));
            }
            fresh.window.addPopUpEntry(popUp, test.added[i]);
        }
        std::vector<std::string> entries;
        for (int i = 0; i < combo->count(); ++i) {
            entries.push_back(toStdString(combo->itemText(i)));
        }
        EXPECT_EQ(entries, test.entries);
        EXPECT_EQ(fresh.window.selectedPopUpTitle(popUp), test.selected);
        // The full entry must at least contain the selected title.
        EXPECT_NE(fresh.window.selectedPopUpEntry(popUp).find(test.selected), std::string::npos);
    }
}

// Tabs --------------------------------------------------------------------------------

TEST_F(QtWindowTest, SelectingATabBringsItToTheFrontAndMarksItsButton) {
    auto* tabs = window.bind<TabView>("quillTabView");
    auto* tabWidget = widget<QTabWidget>("quillTabView");
    const char* buttons[] = {"sendFaxTabBtn", "faxLogTabBtn", "faxPackagesTabBtn", "accountTabBtn"};
    // Tabs are visited out of order, so that the button of the tab before is seen to be unmarked.
    for (int index : {2, 3, 0, 1}) {
        window.selectTab(tabs, index);
        EXPECT_EQ(tabWidget->currentIndex(), index);
        for (int button = 0; button < 4; ++button) {
            EXPECT_EQ(widget<QAbstractButton>(buttons[button])->isChecked(), button == index)
                << buttons[button];
        }
    }
    // Index 4 is past the last tab, and the current tab stays the one last chosen, index 1.
    window.selectTab(tabs, 4);
    EXPECT_EQ(tabWidget->currentIndex(), 1);
}

// The busy indicator ------------------------------------------------------------------

TEST_F(QtWindowTest, TheBusyIndicatorIdiomsShowItOnlyWhenTheyShould) {
    using Step = std::function<void(QtWindow&, ProgressIndicator*)>;
    const Step show = [](QtWindow& w, ProgressIndicator* i) {
        w.setControlHidden(i, false);
        w.startAnimation(i);
    };
    const Step hide = [](QtWindow& w, ProgressIndicator* i) { w.setControlHidden(i, true); };
    const Step stop = [](QtWindow& w, ProgressIndicator* i) {
        w.stopAnimation(i);
        w.setControlHidden(i, true);
    };
    const Step reset = [](QtWindow& w, ProgressIndicator* i) {
        w.setUsesThreadedAnimation(i, true);
        w.startAnimation(i);
        w.setDisplayedWhenStopped(i, false);
        w.setControlHidden(i, true);
    };
    const Step stopOnly = [](QtWindow& w, ProgressIndicator* i) { w.stopAnimation(i); };
    const Step unhide = [](QtWindow& w, ProgressIndicator* i) { w.setControlHidden(i, false); };
    const Step displayStopped = [](QtWindow& w, ProgressIndicator* i) {
        w.setDisplayedWhenStopped(i, true);
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool shown;
        bool turning;
    };
    // The first case, with no steps, checks the state that loading the window leaves behind.
    const Case cases[] = {
        {"the window definition hides it", {}, false, true},
        {"reset", {reset}, false, true},
        {"reset, then shown", {reset, show}, true, true},
        {"shown, then hidden", {reset, show, hide}, false, true},
        {"hidden, then shown again", {reset, show, hide, show}, true, true},
        {"shown, then stopped", {reset, show, stop}, false, false},
        {"stopped while not turning", {reset, show, stop, stop}, false, false},
        {"stopped, then shown", {reset, show, stop, show}, true, true},
        {"not displayed when stopped: stopping alone hides it",
         {reset, show, stopOnly},
         false,
         false},
        {"displayed when stopped: stopped but in view",
         {reset, displayStopped, unhide, stopOnly},
         true,
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh window for each case, so the steps of one case do not carry over to the next.
        LoadedWindow fresh;
        auto* indicator = fresh.window.bind<ProgressIndicator>("busyIndicator");
        for (const Step& step : test.steps) {
            step(fresh.window, indicator);
        }
        auto* bar = fresh.mainWindow->findChild<QProgressBar*>("busyIndicator");
        // Visibility relative to the main window, which this test never shows. A range of 0 to 0
        // is the progress bar's busy mode, here read as "turning".
        EXPECT_EQ(bar->isVisibleTo(fresh.mainWindow.get()), test.shown);
        EXPECT_EQ(bar->minimum() == 0 && bar->maximum() == 0, test.turning);
    }
}

// The open dialog ---------------------------------------------------------------------

TEST_F(QtWindowTest, TheOpenDialogGivesOneFileOrOneFolderAndNothingWhenCancelled) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The file name contains a blank, and the folder is a sibling of the file in the same
    // temporary folder.
    const QString folder = home.filePath("letters");
    const QString file = home.filePath("cover page.pdf");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile created(file);
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    created.close();

    struct Case {
        const char* name;
        std::function<void(FileOrFolderDialog&)> user;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {"cancelled", [](FileOrFolderDialog& d) { d.reject(); }, std::nullopt},
        {"a file",
         [&](FileOrFolderDialog& d) {
             d.selectFile(file);
             static_cast<QDialog&>(d).accept();
         },
         file},
        {"the highlighted folder, from the keyboard",
         [&](FileOrFolderDialog& d) {
             d.selectFile(folder);
             QPushButton* useFolder = d.chooseFolderButton();
             // The button must be reachable with Tab, so that the keyboard path works.
             EXPECT_TRUE(useFolder->focusPolicy() & Qt::TabFocus);
             useFolder->setFocus();
             QTest::keyClick(useFolder, Qt::Key_Space);
             // Still open means the key did not work. Rejecting lets chooseFile return so the next
             // case can run.
             if (d.isVisible()) {
                 ADD_FAILURE() << "the key did not choose the folder";
                 d.reject();
             }
         },
         folder},
        {"the folder on show when none is highlighted",
         [&](FileOrFolderDialog& d) { d.chooseFolderButton()->click(); }, home.path()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        bool holding = false;
        ModalHandler user([&](QWidget* modal) {
            auto* dialog = qobject_cast<FileOrFolderDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            holding = window.isHoldingCallbacks();
            // Every case starts in the temporary folder, which is the folder on show in the last
            // case.
            dialog->setDirectory(home.path());
            test.user(*dialog);
        });
        const std::optional<std::string> chosen = window.chooseFile();
        ASSERT_EQ(chosen.has_value(), test.chosen.has_value());
        if (chosen) {
            // Canonical paths are compared, so a temporary folder reached through a symbolic link
            // still matches.
            EXPECT_EQ(QFileInfo(toQString(*chosen)).canonicalFilePath(),
                      QFileInfo(*test.chosen).canonicalFilePath());
            EXPECT_TRUE(QFileInfo(toQString(*chosen)).isAbsolute());
        }
        EXPECT_TRUE(holding);
    }
}

// Blocking ----------------------------------------------------------------------------

TEST_F(QtWindowTest, WhileAnActionWaitsTheShownBusyIndicatorKeepsTurning) {
    auto* indicator = window.bind<ProgressIndicator>("busyIndicator");
    auto* bar = widget<QProgressBar>("busyIndicator");
    // Shown on screen, so the bar actually receives paint events.
    mainWindow->show();
    window.setControlHidden(indicator, false);
    window.startAnimation(indicator);

    // The paints are counted on the main thread while the worker waits for them.
    std::atomic<int> paints{0};
    // Counts paint events of the bar on the main thread. It returns false, so painting goes on as
    // usual; the counter is atomic because the worker reads it.
    struct PaintCounter : QObject {
        std::atomic<int>* paints;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++*paints;
            }
            return false;
        }
    } counter;
    counter.paints = &paints;
    bar->installEventFilter(&counter);

    bool holding = false, shown = false, workerThread = false;
    // A zero-delay call runs in the loop that runBlocking keeps going, so it sees the state during
    // the wait.
    QTimer::singleShot(0, [&] {
        holding = window.isHoldingCallbacks();
        shown = bar->isVisible();
    });
    window.runBlocking([&] {
        workerThread = QThread::currentThread() != qApp->thread();
        // Three paints while the worker waits show that the main thread went on painting the
        // turning bar.
        EXPECT_TRUE(waitFor([&] { return paints.load() >= 3; }));
    });
    EXPECT_TRUE(workerThread);
    EXPECT_TRUE(holding);
    EXPECT_TRUE(shown);
    EXPECT_GE(paints.load(), 3);
    EXPECT_FALSE(window.isHoldingCallbacks());
}

TEST_F(QtWindowTest, AWaitStartedFromInsideAWaitRunsAtOnceWithoutANestedLoop) {
    std::atomic<bool> innerDone{false};
    bool innerOnMainThread = false, eventsRanDuringInner = false, innerReturnedAfterWork = false;
    QTimer::singleShot(0, [&] {
        // This inner wait starts while the outer wait below is running.
        window.runBlocking([&] {
            innerOnMainThread = QThread::currentThread() == qApp->thread();
            bool posted = false;
            // A posted call that only an event pass could run; it is checked straight away on the
            // next line.
            QTimer::singleShot(0, [&posted] { posted = true; });
            // Anything that processed events here would have run the posted call.
            eventsRanDuringInner = posted;
            innerDone = true;
        });
        // True only if the inner wait returned after its work had run, with no loop waiting in
        // between.
        innerReturnedAfterWork = innerDone.load();
    });
    // The worker of the outer wait waits until the inner wait has done its work.
    window.runBlocking([&] { EXPECT_TRUE(waitFor([&] { return innerDone.load(); })); });
    EXPECT_TRUE(innerOnMainThread);
    EXPECT_FALSE(eventsRanDuringInner);
    EXPECT_TRUE(innerReturnedAfterWork);
    EXPECT_FALSE(window.isInBlockingWait());
}

TEST_F(QtWindowTest, WorkThatThrowsIsAbandonedWithOneLogLineAndTheProgramGoesOn) {
    const struct {
        const char* name;
        std::function<void()> fault;
        const char* logged;
    } cases[] = {
        {"an error that quotes a request",
         [] { throw std::runtime_error("GET /mobile/getCredits.asp?lpass=s3cret failed"); },
         "A blocking step failed unexpectedly and was abandoned."},
        {"memory exhausted", [] { throw std::bad_alloc(); },
         "A blocking step ran out of memory and was abandoned."},
        {"something that is no exception class", [] { throw 42; },
         "A blocking step failed unexpectedly and was abandoned."},
    };
    for (const auto& c : cases) {
        for (const bool nested : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (nested ? ", inside another wait" : ""));
            LogCapture log;
            bool connected = false;  // what the work was to set, at its failure value
            // `returned` shows that runBlocking came back to its caller despite the throw.
            bool returned = false;
            const auto action = [&] {
                window.runBlocking([&] {
                    c.fault();
                    connected = true;
                });
                returned = true;
            };
            // In the nested runs, the failing wait is started from inside an outer wait, the case
            // where work runs without a worker.
            if (nested) {
                std::atomic<bool> innerDone{false};
                QTimer::singleShot(0, [&] {
                    action();
                    innerDone = true;
                });
                window.runBlocking([&] { EXPECT_TRUE(waitFor([&] { return innerDone.load(); })); });
            } else {
                action();
            }
            EXPECT_TRUE(returned);
            EXPECT_FALSE(connected);
            // Exactly one line per failure, and it is a fixed sentence: the exception's text is
            // not written to the log.
            EXPECT_EQ(log.lines, std::vector<std::string>{c.logged});
            EXPECT_FALSE(window.isHoldingCallbacks());
            EXPECT_FALSE(window.isInBlockingWait());
        }
    }
    // The window still works: the next wait runs its work on the worker as always.
    bool ran = false;
    window.runBlocking([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// Callbacks are released from the top of the event loop, after the action that held them.
TEST_F(QtWindowTest, CallbacksAreReleasedOnlyAfterTheActionThatHeldThemHasReturned) {
    auto* button = widget<QAbstractButton>("helpBtn");
    bool actionRunning = false;
    // Each release records whether the action was still running and whether callbacks were still
    // held at that moment.
    std::vector<std::pair<bool, bool>> releases;  // (action running, holding) at each release
    QObject::connect(&window, &QtWindow::callbacksReleased,
                     [&] { releases.emplace_back(actionRunning, window.isHoldingCallbacks()); });
    // The action holds callbacks three times in a row: a wait, an alert and another wait. No
    // release may come between them.
    QObject::connect(button, &QAbstractButton::clicked, [&] {
        actionRunning = true;
        window.runBlocking([] {});
        window.showAlert("Quillora", "held");
        window.runBlocking([] {});
        actionRunning = false;
    });
    // Closes the alert at once, so showAlert returns within the click.
    ModalHandler user([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->accept(); });

    // click() runs the action directly; the release, posted to the event loop, comes out in
    // processEvents.
    button->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(releases.empty());
    for (const auto& [running, holding] : releases) {
        EXPECT_FALSE(running);
        EXPECT_FALSE(holding);
    }
}

// Closing the window ------------------------------------------------------------------

TEST_F(QtWindowTest, ClosingTheWindowAsksTheControllerAndEndsTheProgram) {
    enum class How { CloseButton, QuitCommand, CloseWhileWaiting };
    struct Case {
        const char* name;
        How how;
    };
    const Case cases[] = {{"the window's close button", How::CloseButton},
                          {"the Quit command (Ctrl+Q)", How::QuitCommand},
                          {"the close button while an action waits", How::CloseWhileWaiting}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LoadedWindow fresh;
        quillora::testing::MemoryPreferences preferences;
        quillora::testing::MemoryCredentialStore credentials;
        quillora::testing::ScriptedTransport transport;
        // The controller is built from test doubles and settings, with its remaining arguments
        // left empty.
        QuilloraAppDelegate controller({fresh.window,
                                        preferences,
                                        credentials,
                                        transport,
                                        quillora::testing::unreachableSettings(),
                                        {},
                                        {},
                                        {}});
        fresh.window.setApplicationDelegate(&controller);
        fresh.mainWindow->show();

        bool visibleAfterCloseInWait = false;
        // Posted with zero delay so that the close happens only once exec below is running.
        QTimer::singleShot(0, [&] {
            switch (test.how) {
                case How::CloseButton:
                    fresh.mainWindow->close();
                    break;
                case How::QuitCommand:
                    // The Quit command is found by its Ctrl+Q shortcut among the window's actions.
                    for (QAction* action : fresh.mainWindow->actions()) {
                        if (action->shortcut() == QKeySequence(QStringLiteral("Ctrl+Q"))) {
                            action->trigger();
                        }
                    }
                    break;
                case How::CloseWhileWaiting:
                    // Asks for the close from the main thread while the worker waits. Right after
                    // the request the window must still be visible, and the program must end only
                    // once the wait is over.
                    fresh.window.runBlocking([&] {
                        std::atomic<bool> closed{false};
                        QMetaObject::invokeMethod(qApp, [&] {
                            fresh.mainWindow->close();
                            visibleAfterCloseInWait = fresh.mainWindow->isVisible();
                            closed = true;
                        });
                        EXPECT_TRUE(waitFor([&] { return closed.load(); }));
                    });
                    break;
            }
        });
        // A broken close would leave the loop running: end it so that the test fails.
        QTimer safetyNet;
        safetyNet.setSingleShot(true);
        QObject::connect(&safetyNet, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        // After 20 s the loop is ended with 99, which fails the check that exec returned 0.
        safetyNet.start(20000);

        // The program must end by itself, with exit code 0, once the close has gone through.
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_FALSE(fresh.mainWindow->isVisible());
        EXPECT_EQ(visibleAfterCloseInWait, test.how == How::CloseWhileWaiting);
    }
}

// Start-up -------------------------------------------------------------------------

TEST(StartFailure, TheReasonGoesToStandardErrorAndIntoAMessageBox) {
    const std::string reason = "/etc/quillora/quillora.conf: the setting \"uploadHost\" is missing";
    QString shownText, shownInformative;
    ModalHandler user([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownInformative = box->informativeText();
        box->accept();
    });
    ::testing::internal::CaptureStderr();
    reportStartFailure(reason);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find(reason), std::string::npos) << written;
    EXPECT_EQ(shownText, QStringLiteral("Quillora cannot start."));
    EXPECT_EQ(toStdString(shownInformative), reason);
}

// The web view ------------------------------------------------------------------------

TEST_F(QtWindowTest, APageLoadedBeforeTheWebViewExistsIsLoadedIntoItOnceMade) {
    auto* view = window.bind<WebView>("webView");
    // Neither load has a view to go into yet, and only the last valid one is expected once the
    // view exists.
    window.loadPage(view, "not a url at all");
    window.loadPage(view, "https://www.quillora.test/paypal/orderform.asp");
    EXPECT_EQ(window.webEngineView(view), nullptr);

    window.createWebViews();
    QWidget* engine = window.webEngineView(view);
    ASSERT_NE(engine, nullptr);
    // The engine is placed inside the placeholder widget named in the window definition.
    EXPECT_EQ(engine->parentWidget(), widget<QWidget>("webView"));
    EXPECT_EQ(engine->property("url").toUrl(),
              QUrl("https://www.quillora.test/paypal/orderform.asp"));

    // Once the view exists, a load goes straight into it, with its percent-escapes kept as given.
    window.loadPage(view, "https://www.quillora.test/ssl/payment.asp?uid=a%26b%40c");
    EXPECT_EQ(engine->property("url").toUrl(),
              QUrl("https://www.quillora.test/ssl/payment.asp?uid=a%26b%40c"));
}

}  // namespace
}  // namespace quillora::qt
