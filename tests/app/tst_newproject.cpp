/*
 * Drives the creation of a project from the controller's properties up to the dialog shown by the
 * window. The early tests use a controller directly, set its size, resolution, fill or clipboard
 * choice and inspect the project it returns. Later ones answer the dialog through a fixture
 * callback, so that the window opens the project, or refuses it for lack of memory, and the last
 * one types into the real QML fields. The system clipboard and the settings are shared state and
 * are emptied before each test, because a controller already picks up a copied image while it is
 * constructed.
 */
#include "WindowFixture.h"

#include "BitmapLayer.h"
#include "ImageSurface.h"
#include "MainWindowForm.h"
#include "NewProjectDialog.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_newproject {

using fixture::Window;

namespace {

// The colour is 0xAARRGGBB, so 0xffff0000 is opaque red.
QImage filled(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Gives 0 when the bottom-most assumption fails, that is, when the first layer is no bitmap or its
// surface is empty and has no pixel to read. A transparent new project has such an empty surface,
// which is why its rows expect 0.
unsigned int topLeft(Project *project)
{
    auto *layer = qobject_cast<BitmapLayer *>(project->layers.first());
    return layer && !layer->surface()->size().isEmpty() ? *layer->surface()->pixelPtr(0, 0) : 0u;
}

} // namespace

class TestNewProject : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickNewProjectTest"); }
    void init()
    {
        // Runs before each test function and each data row, so neither a recent file nor a copied
        // image leaks from one to the next.
        QSettings().clear();
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { appWindow = nullptr; }

    void startsAtItsDefaults()
    {
        NewProjectController controller;
        // Read by property name, the way QML reaches them.
        QCOMPARE(controller.property("controls").toString(), QStringLiteral("Dialogs/NewProjectDialog.qml"));
        QCOMPARE(controller.property("buttonBarControls").toString(), QStringLiteral("Dialogs/OkCancelButtons.qml"));
        QCOMPARE(controller.projectWidth(), 800);
        QCOMPARE(controller.projectHeight(), 600);
        QCOMPARE(controller.projectDpi(), 72);
        QVERIFY(!controller.hasClipboardImage());
        QVERIFY(!controller.createFromClipboard());
        QVERIFY(!controller.fillTransparent());
        QCOMPARE(controller.fillCol(), QColor(255, 255, 255, 255));

        QSignalSpy changed(&controller, &NewProjectController::paramChanged);
        // 800 is already the value, so no signal is sent; 1024 below is a real change and sends
        // one.
        controller.setProjectWidth(800);
        QCOMPARE(changed.count(), 0);
        controller.setProjectWidth(1024);
        QCOMPARE(changed.count(), 1);
        // Without an image the clipboard choice stays off, and says so.
        controller.setCreateFromClipboard(true);
        QVERIFY(!controller.createFromClipboard());
        // The refused choice still signals, taking the count from 1 to 2, so that a control which
        // has already flipped can read the value back.
        QCOMPARE(changed.count(), 2);
    }

    void aCopiedImageIsOfferedWithItsSize()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Copied before the controller exists, so its constructor has to find the image.
        clipboard->setImage(filled(QSize(30, 20), 0xffff0000));
        NewProjectController controller;
        QVERIFY(controller.hasClipboardImage());
        QCOMPARE(controller.projectWidth(), 30);
        QCOMPARE(controller.projectHeight(), 20);
        // Created after the first image was taken, so it counts later images alone.
        QSignalSpy imageChanged(controller.clipboardImage(), &ImageProvider::imageChanged);

        // Another image of the same size is taken too.
        clipboard->setImage(filled(QSize(30, 20), 0xff0000ff));
        QCOMPARE(imageChanged.count(), 1);
        // Blue has replaced red although the size did not change.
        QCOMPARE(controller.clipboardImage()->image().pixel(0, 0), 0xff0000ffu);
        // Text, or nothing, keeps the last image offered.
        clipboard->setText(QStringLiteral("words"));
        clipboard->clear();
        controller.onTimerTicked();
        QVERIFY(controller.hasClipboardImage());
        // Setting text, clearing the clipboard and a poll have all passed without another change.
        QCOMPARE(imageChanged.count(), 1);

        // A width typed by hand gives way once the clipboard is chosen: 5 goes back to the image's
        // 30.
        controller.setProjectWidth(5);
        controller.setCreateFromClipboard(true);
        QVERIFY(controller.createFromClipboard());
        QCOMPARE(controller.projectWidth(), 30);
        controller.setProjectDpi(300);
        // No window takes the project over here, so the test owns it and deletes it.
        std::unique_ptr<Project> project(controller.createProject());
        QVERIFY(project);
        QCOMPARE(QSize(project->width, project->height), QSize(30, 20));
        QCOMPARE(project->dpi, 300);
        QCOMPARE(project->layers.first()->name(), QStringLiteral("Background"));
        QCOMPARE(topLeft(project.get()), 0xff0000ffu);
    }

    void thePollTakesAnImageOfAnotherSize()
    {
        NewProjectController controller;
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Seen by the poll alone (as when a clipboard change is not
        // announced): a new size is news, the same size is not looked at.
        {
            // Blocks the clipboard's change signal until the scope ends, which leaves the poll as
            // the one way to notice the new image.
            const QSignalBlocker quiet(clipboard);
            clipboard->setImage(filled(QSize(12, 9), 0xff00ff00));
        }
        controller.onTimerTicked();
        QVERIFY(controller.hasClipboardImage());
        QCOMPARE(controller.projectWidth(), 12);
        QCOMPARE(controller.projectHeight(), 9);
        {
            const QSignalBlocker quiet(clipboard);
            clipboard->setImage(filled(QSize(12, 9), 0xff000000));
        }
        controller.onTimerTicked();
        // Still green: the black image has the same 12 by 9 size, so the poll passed over it.
        QCOMPARE(controller.clipboardImage()->image().pixel(0, 0), 0xff00ff00u);
    }

    void createsTheDescribedProject_data()
    {
        QTest::addColumn<QSize>("entered");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("layerSize");
        QTest::addColumn<uint>("pixel");
        // The pixel is the fill colour set in the test, red 0x33, green 0x66 and blue 0x99, with
        // full alpha in front.
        QTest::newRow("solid") << QSize(40, 30) << false << QSize(40, 30) << QSize(40, 30) << 0xff336699u;
        // The project keeps its size while the layer's surface stays at 0 by 0, so no pixels are
        // stored for a transparent background.
        QTest::newRow("transparent") << QSize(40, 30) << true << QSize(40, 30) << QSize(0, 0) << 0u;
        // A side below 1 is raised to 1 and the other is kept: 0 by 30 becomes 1 by 30, and -4 by
        // -4 becomes 1 by 1.
        QTest::newRow("zero width") << QSize(0, 30) << false << QSize(1, 30) << QSize(1, 30) << 0xff336699u;
        QTest::newRow("zero height, transparent") << QSize(40, 0) << true << QSize(40, 1) << QSize(0, 0) << 0u;
        QTest::newRow("negative") << QSize(-4, -4) << false << QSize(1, 1) << QSize(1, 1) << 0xff336699u;
    }

    void createsTheDescribedProject()
    {
        QFETCH(QSize, entered);
        QFETCH(bool, transparent);
        QFETCH(QSize, size);
        QFETCH(QSize, layerSize);
        QFETCH(uint, pixel);
        NewProjectController controller;
        controller.setProjectWidth(entered.width());
        controller.setProjectHeight(entered.height());
        controller.setProjectDpi(150);
        controller.setFillTransparent(transparent);
        controller.setFillCol(QColor(0x33, 0x66, 0x99));
        std::unique_ptr<Project> project(controller.createProject());
        QVERIFY(project);
        QCOMPARE(QSize(project->width, project->height), size);
        QCOMPARE(project->dpi, 150);
        QCOMPARE(project->layers.size(), 1);
        auto *layer = qobject_cast<BitmapLayer *>(project->layers.first());
        QVERIFY(layer);
        QCOMPARE(layer->name(), QStringLiteral("Background"));
        // The background must also be selected, ready for the first edit.
        QCOMPARE(project->selectedLayer(), layer);
        QCOMPARE(layer->surface()->size(), layerSize);
        QCOMPARE(topLeft(project.get()), pixel);
    }

    void anImageBeyondWhatFilesHoldIsRefused()
    {
        NewProjectController controller;
        controller.setProjectWidth(100000);
        controller.setProjectHeight(100000);
        // 100000 by 100000 is 10,000,000,000 pixels, more than a 32-bit integer can count; the
        // controller answers with null.
        QVERIFY(!controller.createProject());
    }

    void theDialogCreatesOnAccept()
    {
        Window window;
        // Has to be in place before the dialog opens. The callback fills in the controller as a
        // user would, and its return value is the answer given to the dialog.
        fixture::DialogAnswers answers([](QObject *controller) {
            controller->setProperty("projectWidth", 64);
            controller->setProperty("projectHeight", 48);
            return int(DialogView::Accept);
        });
        // Goes through the menu action, so the connection from the action to the dialog is tested
        // too; the cancel test calls the slot directly.
        window.form()->actionNew_Project->trigger();
        QCOMPARE(answers.shown, 1);
        QVERIFY(window.project());
        QCOMPARE(QSize(window.project()->width, window.project()->height), QSize(64, 48));
        // The star marks a project that is not saved yet.
        QCOMPARE(window.windowTitle(), QStringLiteral("Untitled* - Daubrick"));
        // Nothing is recorded for a file that does not exist.
        QVERIFY(!QSettings().contains(QStringLiteral("RecentFiles")));
    }

    void theDialogCreatesNothingOnCancel()
    {
        Window window;
        fixture::DialogAnswers answers([](QObject *) { return int(DialogView::Reject); });
        window.onNewProject();
        QCOMPARE(answers.shown, 1);
        QVERIFY(!window.project());
    }

    void newProjectsStopAtTheMemoryLimits_data()
    {
        QTest::addColumn<qint64>("inUse");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("created");
        // A qint64, so that the products have the column's exact type, which QTest checks when a
        // row is filled.
        const qint64 mib = 1048576;
        // At 1000 MiB, going from 6,000,000 to 12,000,000 pixels turns success into refusal, and
        // dropping to 900 MiB turns it back.
        QTest::newRow("6000000 pixels, 1000 MiB in use") << 1000 * mib << QSize(3000, 2000) << true;
        QTest::newRow("12000000 pixels, 1000 MiB in use") << 1000 * mib << QSize(4000, 3000) << false;
        QTest::newRow("12000000 pixels, 900 MiB in use") << 900 * mib << QSize(4000, 3000) << true;
        QTest::newRow("small, 1200 MiB in use") << 1200 * mib << QSize(10, 10) << true;
        // The limit for a small image is inclusive: 1200 MiB is 1,258,291,200 bytes and still
        // passes, one byte more does not.
        QTest::newRow("small, one byte more") << 1200 * mib + 1 << QSize(10, 10) << false;
    }

    void newProjectsStopAtTheMemoryLimits()
    {
        QFETCH(qint64, inUse);
        QFETCH(QSize, size);
        QFETCH(bool, created);
        Window window;
        // Must be set before the dialog is answered; the figure replaces real memory use, so the
        // test needs no large allocation.
        window.memory = inUse;
        fixture::Messages messages;
        // A transparent background: the size is what is weighed, not made.
        fixture::DialogAnswers answers([size](QObject *controller) {
            controller->setProperty("projectWidth", size.width());
            controller->setProperty("projectHeight", size.height());
            controller->setProperty("fillTransparent", true);
            return int(DialogView::Accept);
        });
        window.onNewProject();
        QCOMPARE(window.project() != nullptr, created);
        if (created) {
            QVERIFY(messages.texts.isEmpty());
        } else {
            // A refusal gives exactly one message and leaves the window without a project.
            QCOMPARE(messages.titles, QStringList{"Out Of Memory"});
            QCOMPARE(messages.texts, QStringList{"Error: Not enough memory for image"});
        }
    }

    // The dialog's fields write pixels, converted from the unit shown.
    void theDialogBodyWritesTheController()
    {
        Window window;
        NewProjectController controller;
        // Declared after the window and the controller, so it is destroyed first, while both are
        // still alive.
        std::unique_ptr<QDialog> dialog(
            DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), &controller, false));
        dialog->show();
        // Key events and focus need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto *view = dialog->findChild<DialogView *>();
        QQuickItem *widthField = nullptr;
        // The QML content may not be there at once, so the lookup is repeated until it succeeds.
        // The extra parentheses keep the assignment together inside the macro.
        QTRY_VERIFY((widthField = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("widthField"))));
        QCOMPARE(view->title(), QStringLiteral("New Project"));
        // The editable text is the field's first child item, and it is what takes focus and keys.
        QQuickItem *input = widthField->childItems().value(0);
        QVERIFY(input);
        QCOMPARE(input->property("text").toString(), QStringLiteral("800"));

        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        // Without this the typed digits would join the 800 already there instead of replacing it.
        QMetaObject::invokeMethod(input, "selectAll");
        QTest::keyClicks(view, QStringLiteral("1024"));
        QCOMPARE(controller.projectWidth(), 1024);

        // The other direction: a value set on the controller has to show up in the field.
        controller.setProjectDpi(100);
        QQuickItem *dpiField = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("dpiField"));
        QCOMPARE(dpiField->childItems().value(0)->property("text").toString(), QStringLiteral("100"));
        // In inches at 100 pixels an inch: 2.5 inches are 250 pixels.
        QQuickItem *body = widthField;
        // Walks up the parents to the item that has a unit property; property() returns an invalid
        // value for a name an object does not know.
        while (body && !body->property("unit").isValid())
            body = body->parentItem();
        QVERIFY(body);
        body->setProperty("unit", 1);
        // The stored width is unchanged and just shown differently: 1024 pixels at 100 an inch are
        // 10.24 inches.
        QCOMPARE(input->property("text").toString(), QStringLiteral("10.24"));
        QMetaObject::invokeMethod(input, "selectAll");
        QTest::keyClicks(view, QStringLiteral("2.5"));
        QCOMPARE(controller.projectWidth(), 250);
    }
};

QTEST_MAIN(TestNewProject)

} // namespace tst_newproject

#include "tst_newproject.moc"
