// The About box, the new-version notice and the Preferences dialog: their
// controllers, and the preferences' live scale with its restore.
#include "ShownDialog.h"
#include "WindowFixture.h"

#include "AboutDialog.h"
#include "MainWindowForm.h"
#include "NewVersionDialog.h"
#include "PreferencesDialog.h"

#include <QAction>
#include <QTest>
#include "TestMain.h"
#include <QThread>

namespace tst_infodialogs {

namespace {

// Runs every modal dialog through the steps in turn: each gets the dialog's
// controller and returns the result; the dialog itself may have been closed
// by the controller meanwhile.
class Runs
{
public:
    // Steps are matched to dialogs by position: the first dialog run gets step 0, the next step 1.
    // A run past the end of the list is rejected, so an unexpected extra dialog ends at once and
    // still shows up in count.
    explicit Runs(QList<std::function<int(QObject *, QDialog *)>> steps)
        : m_steps(std::move(steps))
    {
        // The lambda captures this, so the object must stay in place while its runner is
        // installed.
        m_previous = DialogView::setRunner([this](QDialog *dialog) {
            // Each dialog run here must contain a DialogView whose context has "controller" set,
            // as both are used without a check.
            auto *view = dialog->findChild<DialogView *>();
            QObject *controller = view->rootContext()->contextProperty(QStringLiteral("controller")).value<QObject *>();
            // The index is taken before the step runs, so a dialog opened from inside a step would
            // get the following one.
            const int step = count++;
            return step < m_steps.size() ? m_steps[step](controller, dialog) : int(DialogView::Reject);
        });
    }
    // Puts back the runner that was active before, so the steps don't reach into later tests.
    ~Runs() { DialogView::setRunner(m_previous); }
    int count = 0;

private:
    QList<std::function<int(QObject *, QDialog *)>> m_steps;
    DialogView::Runner m_previous;
};

// Returns -1 when no scale is stored, which tells "never saved" apart from the scales used in
// these tests.
float savedScale()
{
    return QSettings().value(QStringLiteral("UIScale"), -1.0f).toFloat();
}

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data supplies the rows for the
// one named without that ending.
class TestInfoDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickInfoDialogsTest"); }
    // Runs before every data row as well, so a scale saved by one row can't satisfy the next.
    void init() { QSettings().clear(); }
    // The windows are locals of the tests and are gone by now, so no pointer is carried into the
    // next test.
    void cleanup() { appWindow = nullptr; }

    void aboutOffersVersionCoresAndCredits()
    {
        AboutController about;
        QCOMPARE(about.controls(), QStringLiteral("Dialogs/AboutDialog.qml"));
        QCOMPARE(about.buttonBarControls(), QStringLiteral("Dialogs/OkButtons.qml"));
        // The expected count is asked of the machine at run time, so the check holds on any
        // hardware.
        QCOMPARE(about.infoStr(), QStringLiteral("Logical Cores: %1").arg(QThread::idealThreadCount()));
        QVERIFY(about.versionStr().contains(QStringLiteral("Daubrick Version 1.6.0")));
        QCOMPARE(about.creditStr().count(QStringLiteral("<li>")), 3);
    }

    // The About entry runs the About box over the window, and the window
    // reports its version to the QML.
    void aboutEntryShowsTheAboutBox()
    {
        fixture::Window window;
        QCOMPARE(window.versionString(), QStringLiteral("1.6.0"));
        // Only an AboutController is answered with Accept, so a different dialog behind the action
        // would get -1.
        fixture::DialogAnswers answers([](QObject *controller) {
            return qobject_cast<AboutController *>(controller) ? int(DialogView::Accept) : -1;
        });
        window.form()->actionAbout_Daubrick->trigger();
        QCOMPARE(answers.shown, 1);
    }

    void newVersionNotice_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("says");

        // Measured against the running 1.6.0, 1.7.0 keeps the major number and lists all three
        // features, while 2.0.0 changes it and lists none.
        QTest::newRow("same major") << 1 << 7 << "1.7.0" << 3 << "New in Version 1.7.0 of Daubrick:";
        QTest::newRow("new major") << 2 << 0 << "2.0.0" << 0 << "There is a major new version of Daubrick";
    }

    void newVersionNotice()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, latest);
        QFETCH(int, items);
        QFETCH(QString, says);

        // The ampersand in the first feature is there to show that plain text is escaped before it
        // goes into the HTML.
        NewVersionController notice(major, minor, 0, {"Faster & better", "b", "c"});
        QCOMPARE(notice.latestVersion(), latest);
        QCOMPARE(notice.yourVersion(), QStringLiteral("1.6.0"));
        QCOMPARE(notice.infoStr().count(QStringLiteral("<li>")), items);
        QVERIFY(notice.infoStr().contains(says));
        QVERIFY(notice.infoStr().startsWith(QStringLiteral("<html>")));
        QVERIFY(notice.infoStr().endsWith(QStringLiteral("</html>")));
        if (items)
            QVERIFY(notice.infoStr().contains(QStringLiteral("<li>Faster &amp; better</li>")));
    }

    // A choice rebuilds the dialog at the new scale; how the last run ends
    // decides whether the choice stays.
    void preferencesKeepOnOkRestoreOtherwise_data()
    {
        // The result applies to the second run only; the first always ends through the scale
        // change.
        QTest::addColumn<int>("lastResult");
        QTest::addColumn<float>("kept");
        QTest::newRow("ok") << int(DialogView::Accept) << 1.5f;
        QTest::newRow("cancel") << int(DialogView::Reject) << 1.0f;
    }

    void preferencesKeepOnOkRestoreOtherwise()
    {
        QFETCH(int, lastResult);
        QFETCH(float, kept);

        fixture::Window window;
        // Gives the cancel row a known scale to return to.
        window.setUiScale(1.0f);
        float scaleInSecondRun = 0;
        bool firstClosed = false;
        // Setting the property closes the dialog within the call, so its result is read afterwards
        // and handed back as the outcome of the run.
        Runs runs({[&](QObject *controller, QDialog *dialog) {
                       controller->setProperty("uiScale", 1.5f);
                       firstClosed = dialog->result() == QDialog::Accepted;
                       return dialog->result();
                   },
                   [&](QObject *controller, QDialog *) {
                       // Read from the controller of the second run, before that run is answered:
                       // 1.5 shows that the choice is already live while it can still be
                       // cancelled.
                       scaleInSecondRun = controller->property("uiScale").toFloat();
                       return lastResult;
                   }});
        window.form()->actionPreferences->trigger();
        QCOMPARE(runs.count, 2);
        QVERIFY(firstClosed);
        QCOMPARE(scaleInSecondRun, 1.5f);
        QCOMPARE(window.uiScale(), kept);
        // The cancel row needs a stored 1.0 here; a missing key would read as -1 and fail.
        QCOMPARE(savedScale(), kept);
    }

    // The scale the window has already neither closes the dialog nor saves.
    void sameScaleChangesNothing()
    {
        fixture::Window window;
        window.setUiScale(2.0f);
        // Clears any value stored while setting up, so a later save can't go unnoticed.
        QSettings().remove(QStringLiteral("UIScale"));
        // A rebuild would start a second run and raise count to 2.
        Runs runs({[&](QObject *controller, QDialog *) {
            controller->setProperty("uiScale", 2.0f);
            return int(DialogView::Accept);
        }});
        PreferencesController::showDialog(&window);
        QCOMPARE(runs.count, 1);
        QCOMPARE(savedScale(), -1.0f);
        QCOMPARE(window.uiScale(), 2.0f);
    }

    // The body shows any scale as the nearest one it offers.
    void preferencesBodyShowsTheNearestScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("index");
        // The rows sit on both sides of each change of index: 1.09 gives 0 but 1.1 gives 1, and
        // 1.5 gives 1 but 1.6 gives 2.
        QTest::newRow("1.0") << 1.0f << 0;
        QTest::newRow("1.09") << 1.09f << 0;
        QTest::newRow("1.1") << 1.1f << 1;
        QTest::newRow("1.5") << 1.5f << 1;
        QTest::newRow("1.6") << 1.6f << 2;
        QTest::newRow("2.0") << 2.0f << 2;
    }

    void preferencesBodyShowsTheNearestScale()
    {
        QFETCH(float, scale);
        QFETCH(int, index);
        fixture::Window window;
        window.setUiScale(scale);
        PreferencesController controller(&window);
        ShownDialog open(&controller, "scaleChoice");
        // A failed QVERIFY leaves the function, so the item is looked up only once the dialog is
        // ready.
        QVERIFY(open.ready);
        QCOMPARE(open.item("scaleChoice")->property("currentIndex").toInt(), index);
    }
};

QTEST_MAIN(TestInfoDialogs)

} // namespace tst_infodialogs

#include "tst_infodialogs.moc"
