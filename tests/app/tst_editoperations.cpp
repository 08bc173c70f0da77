// The Edit, Select, Image, Transform, View and Help operations of the main
// window, run by name as the menus run them: each command is one history
// entry that undo takes back exactly, and an operation that cannot apply
// leaves no entry.
#include "WindowFixture.h"

#include "ClearSelectionDialog.h"
#include "CommandRegistry.h"
#include "ImageCanvas.h"
#include "Layer.h"
#include "MainWindowForm.h"
#include "Selection.h"
#include "SelectionCommands.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_editoperations {

using fixture::Window;

namespace {

// A project of one 8 x 4 layer whose every pixel is distinct.
Project *patternedProject()
{
    // Red steps by 30 per column and green by 60 per row, reaching 210 and 180 at most, so neither
    // channel wraps and no two pixels match. Pixel (2, 2), for example, is (60, 120, 7), opaque.
    QImage image(8, 4, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 30, y * 60, 7, 255));
    return new Project(image, nullptr);
}

// Reads the surface pixel by pixel into an image whose origin is the corner of the layer's bounds,
// not of the canvas. Two results compare equal when size and pixels match, so a layer that merely
// moved would not show as a difference.
QImage layerPixels(Project *project, int layer = 0)
{
    const ImageSurfaceBase *surface = project->layers.at(layer)->bitmapSurface();
    const QRect r = surface->bounds();
    QImage image(r.size(), QImage::Format_ARGB32);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            image.setPixel(x, y, surface->pixelAt(r.x() + x, r.y() + y));
    return image;
}

// Selecting goes through the command history like a menu operation, so it counts as an entry of
// its own. Callers either read the history index after this call or allow for one more entry.
void selectBox(Window &window, const QRect &bound)
{
    auto *command = new SelectBoxCommand;
    command->bound = bound;
    window.executeCommand(command, nullptr);
}

// The result tells only that a slot of that name was found and called, not that the operation did
// anything. Window and test share a thread, so the slot has run by the time this returns.
bool invoke(Window &window, const char *slot)
{
    return QMetaObject::invokeMethod(&window, slot);
}

// An empty name means there is nothing left to undo.
QString lastEntryName(Project *project)
{
    HistoryCommand *command = project->undoStack.commandToUndo();
    return command ? command->name() : QString();
}

// Both openers below append here in call order. The list outlives a single test, so each test that
// uses it clears it first.
QList<QUrl> openedUrls;

// Reports success without starting a browser, so the window takes the page as opened.
bool recordUrl(const QUrl &url)
{
    openedUrls << url;
    return true;
}

// Keeps the address before reporting failure, so the test can look for that same address in the
// status line.
bool noBrowser(const QUrl &url)
{
    openedUrls << url;
    return false;
}

} // namespace

// Each test builds its own window and, where needed, a patterned project. It notes the history
// index before an operation and checks how far the index has moved afterwards, rather than relying
// on absolute positions.
class TestEditOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fixture::initApplication("DaubrickEditOperationsTest");
        registerCommandTypes();
    }
    // Runs after every test and data row, also when a check failed early. The test's local window
    // is gone by then, so the global must not carry over into the next one.
    void cleanup() { appWindow = nullptr; }

    // Without a selection the Transform menu turns the whole layer; with one
    // only the selected pixels. The Image menu turns the canvas.
    void rotateAndFlip_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<bool>("withSelection");
        // An empty entry name means the name is not checked, as in the two rows that work on
        // selected pixels.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QSize>("canvas");

        QTest::newRow("layer 90") << QByteArray("onRotateSelection90") << false << "Rotate Layer 90 CW" << QSize(8, 4);
        QTest::newRow("layer 180") << QByteArray("onRotateSelection180") << false << "Rotate Layer 180" << QSize(8, 4);
        QTest::newRow("layer 270") << QByteArray("onRotateSelection270") << false << "Rotate Layer 90 CCW" << QSize(8, 4);
        QTest::newRow("layer flip h") << QByteArray("onFlipSelectionHorizontal") << false << "Flip Layer Horizontally"
                                      << QSize(8, 4);
        QTest::newRow("layer flip v") << QByteArray("onFlipSelectionVertical") << false << "Flip Layer Vertically"
                                      << QSize(8, 4);
        QTest::newRow("pixels 90") << QByteArray("onRotateSelection90") << true << QString() << QSize(8, 4);
        QTest::newRow("pixels flip h") << QByteArray("onFlipSelectionHorizontal") << true << QString() << QSize(8, 4);
        // Only a quarter turn of the canvas swaps its sides, 8 x 4 becoming 4 x 8. The same turn
        // of a layer leaves the canvas size alone.
        QTest::newRow("canvas 90") << QByteArray("onRotateCanvas90") << false << "Rotate Canvas 90 CW" << QSize(4, 8);
        QTest::newRow("canvas 180") << QByteArray("onRotateCanvas180") << false << "Rotate Canvas 180" << QSize(8, 4);
        QTest::newRow("canvas 270") << QByteArray("onRotateCanvas270") << false << "Rotate Canvas 90 CCW"
                                    << QSize(4, 8);
        QTest::newRow("canvas flip h") << QByteArray("onFlipCanvasHorizontal") << false << "Flip Canvas Horizontally"
                                       << QSize(8, 4);
        QTest::newRow("canvas flip v") << QByteArray("onFlipCanvasVertical") << false << "Flip Canvas Vertically"
                                       << QSize(8, 4);
    }
    void rotateAndFlip()
    {
        QFETCH(QByteArray, slot);
        QFETCH(bool, withSelection);
        QFETCH(QString, entry);
        QFETCH(QSize, canvas);

        Window window;
        Project *project = patternedProject();
        window.addProject(project);
        // Covers columns 2 to 3 and rows 1 to 2. The points probed further down lie outside it,
        // (6, 1) on a row that the selection also crosses.
        const QRect selected(2, 1, 2, 2);
        if (withSelection)
            selectBox(window, selected);
        const QImage before = layerPixels(project);
        // Taken after the selection was made, so the selection's own entry is not counted as the
        // operation's.
        const int entries = project->undoStack.index();

        QVERIFY(invoke(window, slot.constData()));
        // Keeps the event loop running until the entry appears or the wait times out, so the
        // operation need not have finished when the slot returns.
        QTRY_COMPARE(project->undoStack.index(), entries + 1);
        if (!entry.isEmpty())
            QCOMPARE(lastEntryName(project), entry);
        QCOMPARE(QSize(project->width, project->height), canvas);
        const QImage after = layerPixels(project);
        QVERIFY(after != before);
        if (withSelection) {
            // Pixels away from the selected square stay where they were.
            for (const QPoint &p : {QPoint(0, 0), QPoint(7, 3), QPoint(6, 1)})
                QCOMPARE(after.pixel(p), before.pixel(p));
        }

        // A single undo has to bring back both the canvas size and every pixel.
        QVERIFY(invoke(window, "onUndo"));
        QCOMPARE(QSize(project->width, project->height), QSize(8, 4));
        QCOMPARE(layerPixels(project), before);
    }

    void cropToSelection()
    {
        Window window;
        Project *project = patternedProject();
        window.addProject(project);
        // Noted before anything is selected, unlike in rotateAndFlip, so the selection's entry
        // counts towards the total below.
        const int entries = project->undoStack.index();
        // Nothing selected: nothing to crop to.
        QVERIFY(invoke(window, "onCropToSelection"));
        QCOMPARE(project->undoStack.index(), entries);

        selectBox(window, QRect(2, 1, 3, 2));
        QVERIFY(invoke(window, "onCropToSelection"));
        QCOMPARE(QSize(project->width, project->height), QSize(3, 2));
        // One entry for the selection and one for the crop. The undo that follows takes back just
        // the crop.
        QCOMPARE(project->undoStack.index(), entries + 2);
        QVERIFY(invoke(window, "onUndo"));
        QCOMPARE(QSize(project->width, project->height), QSize(8, 4));
    }

    // Select All on an all-selected image and Select None on an empty
    // selection change nothing, so they leave no entry.
    void selectAllAndNone()
    {
        Window window;
        Project *project = patternedProject();
        window.addProject(project);
        const int entries = project->undoStack.index();
        QVERIFY(invoke(window, "onSelectNone"));
        QCOMPARE(project->undoStack.index(), entries);
        QVERIFY(invoke(window, "onSelectAll"));
        QCOMPARE(project->undoStack.index(), entries + 1);
        QVERIFY(!project->selection->isClear());
        QVERIFY(invoke(window, "onSelectAll"));
        QCOMPARE(project->undoStack.index(), entries + 1);
        QVERIFY(invoke(window, "onSelectNone"));
        // Four calls have left two entries: the first Select All and this Select None. The other
        // two found nothing to change.
        QCOMPARE(project->undoStack.index(), entries + 2);
        QVERIFY(project->selection->isClear());
    }

    void clipboard()
    {
        Window window;
        // Without a project nothing runs.
        for (const char *slot : {"onCut", "onCopy", "onPaste", "onCopyMerged"})
            QVERIFY(invoke(window, slot));
        // An invalid rectangle is how the window reports that nothing has been copied yet.
        const QRect nothingCopied = window.clipboardRect();
        QCOMPARE(nothingCopied.isValid(), false);

        Project *project = patternedProject();
        window.addProject(project);
        selectBox(window, QRect(1, 1, 2, 2));
        const QImage before = layerPixels(project);
        QVERIFY(invoke(window, "onCopy"));
        QCOMPARE(window.clipboardRect(), QRect(1, 1, 2, 2));
        // Read after the selection and the copy, so the one new entry expected next belongs to the
        // cut alone.
        const int entries = project->undoStack.index();
        QVERIFY(invoke(window, "onCut"));
        QCOMPARE(project->undoStack.index(), entries + 1);
        QCOMPARE(qAlpha(layerPixels(project).pixel(1, 1)), 0);
        QVERIFY(invoke(window, "onUndo"));
        QCOMPARE(layerPixels(project), before);
        // The copied pixels are still there after the cut was undone, and pasting puts them on a
        // second layer instead of into the first.
        QVERIFY(invoke(window, "onPaste"));
        QCOMPARE(project->layers.size(), 2);
    }

    // Fill Selection fills only when its dialog is accepted, with the colour
    // chosen there (transparent clears), and remembers the choice.
    void fillSelection_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("transparent");
        // The cancelled row returns before this column is compared, so its value there has no
        // effect.
        QTest::addColumn<QRgb>("filled");

        // Clearing to transparent sets alpha alone (pixels are not
        // premultiplied).
        QTest::newRow("cancelled") << int(DialogView::Reject) << false << QRgb(0);
        QTest::newRow("colour") << int(DialogView::Accept) << false << qRgba(0, 0, 255, 255);
        // The expected value is pixel (2, 2) of the pattern, 2 * 30 = 60 and 2 * 60 = 120, with
        // its colour kept and alpha set to 0.
        QTest::newRow("transparent") << int(DialogView::Accept) << true << qRgba(60, 120, 7, 0);
    }
    void fillSelection()
    {
        QFETCH(int, answer);
        QFETCH(bool, transparent);
        QFETCH(QRgb, filled);

        Window window;
        Project *project = patternedProject();
        window.addProject(project);
        selectBox(window, QRect(1, 1, 2, 2));
        const QImage before = layerPixels(project);
        const int entries = project->undoStack.index();
        // Stands in for the user: it changes the dialog's controller and then returns the row's
        // answer. The choices are set even when the answer is Reject, so that row shows that a
        // cancelled dialog applies none of them. In the transparent row the blue is set as well
        // and must not win.
        fixture::DialogAnswers answers([&](QObject *controller) {
            auto *clear = qobject_cast<ClearSelectionController *>(controller);
            if (clear) {
                clear->setFillTransparent(transparent);
                clear->setFillCol(QColor(0, 0, 255));
            }
            return answer;
        });
        QVERIFY(invoke(window, "onClearSelection"));
        QCOMPARE(answers.shown, 1);
        if (answer != DialogView::Accept) {
            QCOMPARE(project->undoStack.index(), entries);
            QCOMPARE(layerPixels(project), before);
            return;
        }
        QCOMPARE(project->undoStack.index(), entries + 1);
        QCOMPARE(lastEntryName(project), QStringLiteral("Clear Selection"));
        // (2, 2) is the last pixel inside the 2 x 2 box that starts at (1, 1), while (0, 0) lies
        // just outside it.
        QCOMPARE(layerPixels(project).pixel(2, 2), filled);
        QCOMPARE(layerPixels(project).pixel(0, 0), before.pixel(0, 0));
        // A newly made controller starts with the accepted choice, so the choice has outlived the
        // dialog's own controller.
        QCOMPARE(ClearSelectionController().fillTransparent(), transparent);
        QVERIFY(invoke(window, "onUndo"));
        QCOMPARE(layerPixels(project), before);
    }

    void panelsGridAndFullScreen()
    {
        Window window;
        QSignalSpy nav(&window, &Daubrick::navVisibilityChanged);
        window.setProperty("isNavVisible", true);
        // Setting the value the property already holds sends no signal. This relies on the
        // navigator being visible in a new window, and it keeps the count of two below down to the
        // two toggles.
        QCOMPARE(nav.count(), 0);
        QVERIFY(invoke(window, "onToggleNavigator"));
        QVERIFY(!window.property("isNavVisible").toBool());
        QVERIFY(invoke(window, "onToggleNavigator"));
        QVERIFY(window.property("isNavVisible").toBool());
        QCOMPARE(nav.count(), 2);

        // The starting state is read rather than assumed. Two toggles must lead back to it.
        const bool layers = window.property("isLayersPanelVisible").toBool();
        QVERIFY(invoke(window, "onToggleLayersPanel"));
        QCOMPARE(window.property("isLayersPanelVisible").toBool(), !layers);
        QVERIFY(invoke(window, "onToggleLayersPanel"));
        QCOMPARE(window.property("isLayersPanelVisible").toBool(), layers);

        ImageCanvas *canvas = window.imageCanvas();
        QVERIFY(canvas);
        auto action = [&](const char *name) { return window.findChild<QAction *>(QLatin1String(name)); };
        QAction *showGrid = action("actionShow_Grid");
        QVERIFY(showGrid);
        showGrid->trigger();
        QCOMPARE(canvas->showGrid(), showGrid->isChecked());
        {
            // A cancelled grid dialog leaves the grid as it was, and the
            // entries show the canvas's state.
            fixture::DialogAnswers cancel([](QObject *) { return int(DialogView::Reject); });
            // Set on the canvas directly, not through the menu action, so the check further down
            // shows that the action picks the state up from the canvas even when the dialog is
            // cancelled.
            canvas->setSnapToGrid(true);
            QVERIFY(invoke(window, "onGridOptions"));
            QCOMPARE(cancel.shown, 1);
            QCOMPARE(action("actionSnap_To_Grid")->isChecked(), true);
            QCOMPARE(showGrid->isChecked(), canvas->showGrid());
        }

        // Starts maximized so that leaving full screen has to restore that state rather than a
        // normal window. The states are flags, hence the bit test while in full screen and the
        // exact comparison after it.
        window.setWindowState(Qt::WindowMaximized);
        QAction *fullScreen = action("actionFullscreen");
        QVERIFY(fullScreen);
        fullScreen->trigger();
        QVERIFY(window.windowState() & Qt::WindowFullScreen);
        fullScreen->trigger();
        QCOMPARE(window.windowState(), Qt::WindowMaximized);
    }

    void helpPages()
    {
        Window window;
        const auto previous = Daubrick::urlOpener;
        Daubrick::urlOpener = &recordUrl;
        openedUrls.clear();
        QVERIFY(invoke(window, "onHelpContents"));
        QVERIFY(invoke(window, "onHelpTutorials"));
        QVERIFY(invoke(window, "onVisitWebsite"));
        QVERIFY(invoke(window, "onSendFeedback"));
        // The opener is shared by all windows, so it is put back before the addresses are
        // compared: a failed comparison leaves the test at once.
        Daubrick::urlOpener = previous;
        const QUrl home = Daubrick::websiteUrl(QString());
        // Four entries were run but three addresses are expected, in call order. Sending feedback
        // asks the opener for none, which is also why it has no row in the test without a browser.
        QCOMPARE(openedUrls, (QList<QUrl> {home.resolved(QUrl(QStringLiteral("docs"))),
                                           home.resolved(QUrl(QStringLiteral("tutorials"))), home}));
        QCOMPARE(home.scheme(), QStringLiteral("https"));
    }

    // Without a browser each help entry names its page's address in the
    // status line instead.
    void helpPagesWithoutABrowser_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::newRow("contents") << "onHelpContents";
        QTest::newRow("tutorials") << "onHelpTutorials";
        QTest::newRow("website") << "onVisitWebsite";
    }

    void helpPagesWithoutABrowser()
    {
        QFETCH(QString, slot);
        Window window;
        const auto previous = Daubrick::urlOpener;
        Daubrick::urlOpener = &noBrowser;
        openedUrls.clear();
        QVERIFY(invoke(window, qPrintable(slot)));
        Daubrick::urlOpener = previous;
        // One attempt and no retry. The check also guards the next line, since first() needs a
        // list that is not empty.
        QCOMPARE(openedUrls.size(), 1);
        QVERIFY2(window.tip().contains(openedUrls.first().toString()), qPrintable(window.tip()));
        QVERIFY(window.tipIsError());
    }
};

QTEST_MAIN(TestEditOperations)

} // namespace tst_editoperations

#include "tst_editoperations.moc"
