// Running filters from the menus and editing adjustment layers in the window:
// what each outcome leaves in the image, the filter and the history.
#include "WindowFixture.h"

#include "AdjustmentLayer.h"
#include "AdjustmentLayerAction.h"
#include "BrightnessContrastFilter.h"
#include "Filter.h"
#include "FilterAction.h"
#include "FilterCompute.h"
#include "FilterFuture.h"
#include "FilterRegistry.h"
#include "GaussianBlurFilter.h"
#include "MainWindowForm.h"
#include "SelectionCommands.h"

#include <QAction>
#include <QPainter>
#include <QTest>
#include <QThreadPool>
#include "TestMain.h"

namespace tst_filterflow {

using fixture::Window;

namespace {

// 32 x 32, black on the left half and white on the right: a blur shows at
// the edge between them.
Project *edgeProject()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(0xff000000);
    QPainter(&image).fillRect(16, 0, 16, 32, Qt::white);
    return new Project(image, nullptr);
}

unsigned int pixel(Project *project, int x, int y)
{
    return project->layers.last()->bitmapSurface()->pixelAt(x, y);
}

template<class T>
T *entry(Window &window, const QString &text)
{
    for (QAction *a : window.allActions()) {
        if (a->text() == text && qobject_cast<T *>(a))
            return qobject_cast<T *>(a);
    }
    return nullptr;
}

// Closes the open filter dialog with the result, as its buttons do, and
// waits for the window to finish the edit.
bool closeDialog(Window &window, int result)
{
    QDialog *dialog = window.filterDialog();
    if (!dialog)
        return false;
    dialog->done(result);
    return QTest::qWaitFor([&] { return !window.isEditingAFilter(); });
}

QStringList entryNames(Project *project)
{
    QStringList names;
    for (int i = 0; i < project->undoStack.index(); ++i)
        names << project->undoStack.commands.at(i)->name();
    return names;
}

} // namespace

class TestFilterFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fixture::initApplication("DaubrickFilterFlowTest");
        registerFilterClasses();
        // finish() waits for the result itself; nothing to show meanwhile.
        FilterCompute::setProgressPresenter([](FilterCompute *) { return true; });
    }
    void cleanupTestCase() { deleteAllFilters(); }
    void init() { QSettings().clear(); }
    void cleanup() { appWindow = nullptr; }

    void aFilterWithoutADialogIsOneEntry()
    {
        Window window;
        Project *project = edgeProject();
        window.addProject(project);
        auto *invert = entry<FilterAction>(window, QStringLiteral("Invert"));
        QVERIFY(invert);
        invert->trigger();
        QVERIFY(!window.isEditingAFilter());
        QVERIFY(!window.filterDialog());
        QCOMPARE(entryNames(project).size(), 1);
        QCOMPARE(pixel(project, 2, 2), 0xffffffffu);
        QCOMPARE(pixel(project, 30, 2), 0xff000000u);
        QVERIFY(window.form()->actionUndo->isEnabled());
    }

    // Ok applies the blur as one entry; Cancel leaves the image and puts the
    // radius back, and the next opening starts from it.
    void blurDialogOutcome_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << int(DialogView::Accept);
        QTest::newRow("cancel") << int(DialogView::Reject);
    }
    void blurDialogOutcome()
    {
        QFETCH(int, result);
        Window window;
        Project *project = edgeProject();
        window.addProject(project);
        auto *action = entry<FilterAction>(window, QStringLiteral("Gaussian Blur..."));
        QVERIFY(action);
        auto *blur = qobject_cast<GaussianBlurFilter *>(action->filter());
        blur->setRadius(1.0f);
        const unsigned int before = pixel(project, 15, 10);

        action->trigger();
        QVERIFY(window.filterDialog() && window.filterDialog()->isVisible());
        QCOMPARE(project->activeFilter, blur);
        // As the dialog's slider writes it.
        window.setNoUndo(blur, QStringLiteral("radius"), 3.0);
        QCOMPARE(entryNames(project).size(), 0);
        QVERIFY(closeDialog(window, result));
        QCOMPARE(project->activeFilter, nullptr);

        if (result == DialogView::Accept) {
            QCOMPARE(entryNames(project), QStringList{blur->name()});
            QVERIFY(pixel(project, 15, 10) != before);
            QCOMPARE(blur->radius(), 3.0f);
            window.onUndo();
            QCOMPARE(pixel(project, 15, 10), before);
        } else {
            QCOMPARE(entryNames(project).size(), 0);
            QCOMPARE(pixel(project, 15, 10), before);
            QCOMPARE(blur->radius(), 1.0f);
        }
        // Back on, but for what needs a selection.
        const QList<QAction *> needSelection = {window.form()->actionSelect_None, window.form()->actionCrop_to_Selection};
        for (QAction *a : window.filterEditDisabledActions())
            QVERIFY2(a->isEnabled() || !a->isVisible() || needSelection.contains(a),
                     qPrintable(a->objectName() + a->text()));
    }

    // A new adjustment layer: Cancel leaves layers and history as before;
    // Ok keeps the layer with the new-layer entry and one edit entry, and
    // every later accepted edit adds one more.
    void newAdjustmentLayerOutcome_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << int(DialogView::Accept);
        QTest::newRow("cancel") << int(DialogView::Reject);
    }
    void newAdjustmentLayerOutcome()
    {
        QFETCH(int, result);
        Window window;
        Project *project = edgeProject();
        window.addProject(project);
        window.executeCommand(new SelectAllCommand, nullptr);
        window.executeCommand(new SelectNoneCommand, nullptr);
        const QStringList history = entryNames(project);
        auto *action = entry<AdjustmentLayerAction>(window, QStringLiteral("Brightness/Contrast"));
        QVERIFY(action);
        action->trigger();
        auto *layer = qobject_cast<AdjustmentLayer *>(project->selectedLayer());
        QVERIFY(layer && window.filterDialog());
        QVERIFY(!layer->isCommitted());
        QCOMPARE(window.activeFilter(), layer->filter());
        window.setNoUndo(layer->filter(), QStringLiteral("brightness"), 0.5);
        QVERIFY(closeDialog(window, result));

        if (result == DialogView::Reject) {
            QCOMPARE(project->layers.size(), 1);
            QCOMPARE(entryNames(project), history);
            return;
        }
        const QString edit = QStringLiteral("Edit %1 Adjustment").arg(layer->filter()->name());
        QCOMPARE(project->layers.size(), 2);
        QVERIFY(layer->isCommitted());
        const QStringList added = {QStringLiteral("New %1 Adjustment").arg(layer->filter()->name()), edit};
        QCOMPARE(entryNames(project), history + added);
        // A later edit: Ok is one more entry, Cancel puts the values back.
        window.editAdjustmentLayer();
        window.setNoUndo(layer->filter(), QStringLiteral("brightness"), -0.25);
        QVERIFY(closeDialog(window, DialogView::Reject));
        QCOMPARE(layer->filter()->property("brightness").toFloat(), 0.5f);
        QCOMPARE(project->layers.size(), 2);
        window.editAdjustmentLayer();
        window.setNoUndo(layer->filter(), QStringLiteral("contrast"), 0.25);
        QVERIFY(closeDialog(window, DialogView::Accept));
        QCOMPARE(entryNames(project).size(), history.size() + 3);
        QCOMPARE(entryNames(project).last(), edit);
        window.onUndo();
        QCOMPARE(layer->filter()->property("contrast").toFloat(), 0.0f);
    }

    // The first edit of a new layer cancelled after something else entered
    // the history, or after another project became current: the layer still
    // goes, from its own project, and the other entries stay.
    void cancelledFirstEditRemovesTheLayerItBegan_data()
    {
        QTest::addColumn<bool>("entryBetween");
        QTest::addColumn<bool>("otherProject");
        QTest::newRow("entry made meanwhile") << true << false;
        QTest::newRow("other project current") << false << true;
    }
    void cancelledFirstEditRemovesTheLayerItBegan()
    {
        QFETCH(bool, entryBetween);
        QFETCH(bool, otherProject);
        Window window;
        Project *project = edgeProject();
        Project *other = fixture::makeProject(8, 8);
        window.addProject(other);
        window.addProject(project);
        window.onAddAdjustmentLayer(QStringLiteral("BrightnessContrastFilter"));
        auto *layer = qobject_cast<AdjustmentLayer *>(project->selectedLayer());
        QVERIFY(layer && window.isEditingAFilter());
        if (entryBetween)
            window.executeCommand(new SelectAllCommand, nullptr);
        if (otherProject)
            window.setProject(other);
        const QStringList history = entryNames(project);
        QVERIFY(closeDialog(window, DialogView::Reject));

        QCOMPARE(project->layers.size(), 1);
        QVERIFY(!project->layers.contains(layer));
        QCOMPARE(other->layers.size(), 1);
        QCOMPARE(entryNames(other).size(), 0);
        if (entryBetween) {
            // Kept, and the layer's removal is an entry of its own.
            QCOMPARE(entryNames(project).mid(0, history.size()), history);
            QCOMPARE(entryNames(project).size(), history.size() + 1);
        } else {
            QCOMPARE(entryNames(project).size(), history.size() - 1);
        }
    }

    // Closing the project, or the whole window, while a dialog is open ends
    // the edit first: nothing is computed into what is being deleted.
    void closingEndsTheEditFirst_data()
    {
        QTest::addColumn<bool>("adjustment");
        QTest::addColumn<bool>("wholeWindow");
        QTest::newRow("blur, project closed") << false << false;
        QTest::newRow("blur, window closed") << false << true;
        QTest::newRow("adjustment, project closed") << true << false;
        QTest::newRow("adjustment, window deleted") << true << true;
    }
    void closingEndsTheEditFirst()
    {
        QFETCH(bool, adjustment);
        QFETCH(bool, wholeWindow);
        fixture::DialogAnswers discard([](QObject *) { return int(DialogView::Discard); });
        auto window = std::make_unique<Window>();
        Project *project = edgeProject();
        window->addProject(project);
        if (adjustment)
            window->onAddAdjustmentLayer(QStringLiteral("BrightnessContrastFilter"));
        else
            entry<FilterAction>(*window, QStringLiteral("Gaussian Blur..."))->trigger();
        QVERIFY(window->isEditingAFilter());
        if (wholeWindow) {
            window.reset();
            return;
        }
        QVERIFY(window->closeProject(project));
        QVERIFY(!window->isEditingAFilter());
        QVERIFY(!window->filterDialog());
        QVERIFY(!window->project());
        // What the ended edit left queued (its runs' late reports, objects
        // deleted later) is handled now, with nothing of the project left.
        QVERIFY(filterRunPool()->waitForDone(30000));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Where the last filter or adjustment dialog was closed, the next opens;
    // without a stored place, 100 pixels into the window.
    void theDialogReopensWhereItWas()
    {
        Window window;
        window.move(40, 30);
        window.addProject(edgeProject());
        auto *action = entry<FilterAction>(window, QStringLiteral("Gaussian Blur..."));
        action->trigger();
        QDialog *dialog = window.filterDialog();
        QCOMPARE(dialog->pos(), window.frameGeometry().topLeft() + QPoint(100, 100));
        dialog->move(300, 200);
        const QPoint left = dialog->frameGeometry().topLeft();
        QVERIFY(closeDialog(window, DialogView::Reject));
        QCOMPARE(QSettings().value(QStringLiteral("FilterDialogPosition")).toPoint(), left);

        window.onAddAdjustmentLayer(QStringLiteral("BrightnessContrastFilter"));
        QVERIFY(window.filterDialog());
        QCOMPARE(window.filterDialog()->pos(), left);
        QVERIFY(closeDialog(window, DialogView::Reject));
    }
};

QTEST_MAIN(TestFilterFlow)

} // namespace tst_filterflow

#include "tst_filterflow.moc"
