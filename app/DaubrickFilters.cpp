// The window's side of running a filter: a menu filter is bound to what it
// works on, previewed while its dialog stays open beside the window, and on
// closing applied as one command or dropped with its parameters restored.
// An adjustment layer's filter is edited the same way, its accepted change
// being one history entry. An edit belongs to the project and layer it began
// on, whatever is current when it ends.
#include "Daubrick.h"

#include "AdjustmentLayer.h"
#include "AdjustmentLayerCommands.h"
#include "Command.h"
#include "DialogView.h"
#include "EditAdjustmentCommand.h"
#include "Filter.h"
#include "FilterCompute.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "LayerCommands.h"
#include "MainView.h"
#include "Project.h"
#include "Selection.h"
#include "UndoStack.h"

#include <QDialog>
#include <QMutexLocker>
#include <QScopedValueRollback>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {

const char *const keyFilterDialogPosition = "FilterDialogPosition";

// A layer filter on a selected mask may reach beyond the mask: the mask
// first grows to the image and the layer's pixels.
void growMaskForFilter(Project *project, Layer *layer)
{
    QRect reach(0, 0, project->width, project->height);
    if (ImageSurfaceBase *pixels = layer->bitmapSurface()) {
        const QRect b = pixels->bounds();
        reach = QRect(QPoint(std::min(b.x(), 0), std::min(b.y(), 0)),
                      QPoint(std::max(b.x() + b.width(), project->width) - 1,
                             std::max(b.y() + b.height(), project->height) - 1));
    }
    QMutexLocker locker(&project->projectMutex);
    layer->mask()->setBounds(reach);
}

// Whether the newest entry of the project's history is the command that
// made this adjustment layer.
bool madeByNewestEntry(Project *project, Layer *layer)
{
    QMutexLocker locker(&project->projectMutex);
    // A stroke still queued would land above it.
    project->commandThread.flush();
    auto *made = qobject_cast<NewAdjustmentLayerCommand *>(project->undoStack.commandToUndo());
    return made && made->layer == layer;
}

} // namespace

void Daubrick::onFilterTriggered(Filter *filter)
{
    if (!filter || m_filterCompute || m_activeFilter)
        return;
    if (MainView *view = mainView())
        view->setColourDropping(false);
    if (!m_project)
        return;
    Project *project = m_project;
    Layer *layer = project->selectedLayer();
    const bool selectionFilter = filter->isSelectionFilter();
    ImageSurfaceBase *target = nullptr;
    if (selectionFilter)
        target = project->selection ? project->selection->mask() : nullptr;
    else if (layer)
        target = layer->editSurface();
    if (!target)
        return;
    if (!selectionFilter && layer->isMaskSelected() && layer->mask() == target)
        growMaskForFilter(project, layer);

    m_activeFilter = filter;
    m_filterProject = project;
    emit isEditingAFilterChanged();
    m_savedParameters = filter->parameters();
    m_filterCompute = new FilterCompute(filter, target, project);
    filter->setTarget(project, target);
    connect(filter, &Filter::showSelectionMaskChanged, this, &Daubrick::onShowFilterSelectionMaskChanged);

    if (filter->controls().isEmpty()) {
        completeFilter();
        return;
    }
    if (selectionFilter && m_canvas)
        m_canvas->setShowSelection(filter->showSelectionMask());
    {
        // The tool a filter deactivates stays the current tool.
        const QScopedValueRollback<bool> keepTool(m_changingTool, true);
        project->setActiveFilter(filter);
    }
    setFilterEditActionsEnabled(false);
    filter->setShowPreview(true);

    QDialog *dialog = createFilterDialog(filter);
    connect(dialog, &QDialog::accepted, this, &Daubrick::onFilterAccepted);
    connect(dialog, &QDialog::rejected, this, &Daubrick::onFilterAccepted);
    dialog->show();
}

void Daubrick::onFilterAccepted()
{
    // The dialog finishes closing first. Should the run end otherwise in the
    // meantime (its project closed), this one is not completed twice.
    FilterCompute *compute = m_filterCompute;
    QTimer::singleShot(1, this, [this, compute] {
        if (compute && compute == m_filterCompute)
            completeFilter();
    });
}

void Daubrick::completeFilter()
{
    FilterCompute *compute = m_filterCompute;
    Filter *filter = m_activeFilter;
    if (!compute || !filter)
        return;
    Project *project = compute->project();
    QDialog *dialog = m_filterDialog;
    if (dialog && dialog->result() != DialogView::Accept)
        compute->abort();
    // The result goes to the current project's history: should another one
    // have become current, nothing is applied.
    if (project != m_project)
        compute->abort();
    compute->finish();
    disconnect(filter, &Filter::showSelectionMaskChanged, this, &Daubrick::onShowFilterSelectionMaskChanged);
    if (filter->isSelectionFilter()) {
        if (m_canvas)
            m_canvas->setShowSelection(false);
        if (project && project->selection) {
            // The render thread reads the selection's state in every pass.
            QMutexLocker locker(&project->projectMutex);
            project->selection->updateBounds();
        }
    }
    if (project)
        project->setActiveFilter(nullptr);
    // A pass of the preview reads the filter's parameters; they are put back
    // once the filter has left the project, so that none can be running.
    if (filter->isCancelled())
        filter->setParameters(m_savedParameters);
    storeFilterDialogPosition();

    m_filterCompute = nullptr;
    delete compute;
    if (dialog)
        dialog->deleteLater();
    m_filterDialog = nullptr;
    m_filterProject = nullptr;
    m_savedParameters.clear();
    endFilterEditing();
}

void Daubrick::onShowFilterSelectionMaskChanged()
{
    if (m_activeFilter && m_activeFilter->isSelectionFilter() && m_canvas)
        m_canvas->setShowSelection(m_activeFilter->showSelectionMask());
}

void Daubrick::onAddAdjustmentLayer(const QString &filterName)
{
    if (!m_project)
        return;
    executeCommand(new NewAdjustmentLayerCommand(filterName), nullptr);
    editAdjustmentLayer();
}

void Daubrick::editAdjustmentLayer()
{
    if (!m_project || m_activeFilter)
        return;
    auto *layer = qobject_cast<AdjustmentLayer *>(m_project->selectedLayer());
    PointFilter *filter = layer ? layer->filter() : nullptr;
    if (!filter)
        return;
    if (filter->controls().isEmpty()) {
        layer->setCommitted(true);
        return;
    }
    m_activeFilter = filter;
    m_filterProject = m_project;
    m_editedLayer = layer;
    emit isEditingAFilterChanged();
    m_savedParameters = filter->parameters();
    connect(filter, &Filter::showSelectionMaskChanged, this, &Daubrick::onShowFilterSelectionMaskChanged);
    // The filter goes with its layer; its dialog must not outlive it.
    connect(filter, &QObject::destroyed, this, &Daubrick::onEditedFilterDestroyed);
    filter->setShowPreview(true);

    QDialog *dialog = createFilterDialog(filter);
    connect(dialog, &QDialog::finished, this, &Daubrick::onCompleteEditingAdjustment);
    setFilterEditActionsEnabled(false);
    m_project->filterParamChanged();
    dialog->show();
}

void Daubrick::onCompleteEditingAdjustment(int result)
{
    Filter *filter = m_activeFilter;
    AdjustmentLayer *layer = m_editedLayer;
    Project *project = m_filterProject;
    if (!filter || !m_editedLayer)
        return;
    disconnect(filter, nullptr, this, nullptr);
    // Cleared first: the commands below end in updateActions, which must see
    // the edit over.
    m_activeFilter = nullptr;
    m_editedLayer = nullptr;
    m_filterProject = nullptr;
    const QVariant saved = m_savedParameters;
    m_savedParameters.clear();

    if (project) {
        if (result == DialogView::Accept) {
            executeCommandOn(project, new EditAdjustmentCommand(filter, filter->parameters(), saved));
            layer->setCommitted(true);
        } else if (layer->isCommitted()) {
            {
                // The layer's filter stays in the stack, where every pass
                // reads its parameters under the project mutex.
                QMutexLocker locker(&project->projectMutex);
                filter->setParameters(saved);
            }
            project->recomposite();
        } else if (madeByNewestEntry(project, layer)) {
            project->undo();
        } else {
            // Entries made since (a layer picked, say) stay; the layer goes
            // in an entry of its own.
            executeCommandOn(project, new DeleteLayerCommand(layer));
        }
    }
    storeFilterDialogPosition();
    if (m_filterDialog)
        m_filterDialog->deleteLater();
    m_filterDialog = nullptr;
    emit isEditingAFilterChanged();
    setFilterEditActionsEnabled(true);
    updateActions();
}

void Daubrick::onEditedFilterDestroyed()
{
    m_activeFilter = nullptr;
    m_editedLayer = nullptr;
    m_filterProject = nullptr;
    m_savedParameters.clear();
    if (QDialog *dialog = m_filterDialog) {
        disconnect(dialog, nullptr, this, nullptr);
        dialog->hide();
        dialog->deleteLater();
    }
    m_filterDialog = nullptr;
    emit isEditingAFilterChanged();
    setFilterEditActionsEnabled(true);
    updateActions();
}

void Daubrick::cancelFilterEditing()
{
    QDialog *dialog = m_filterDialog;
    if (m_filterCompute) {
        if (dialog) {
            disconnect(dialog, nullptr, this, nullptr);
            dialog->hide();
            dialog->setResult(DialogView::Reject);
        }
        completeFilter();
    } else if (m_editedLayer && m_activeFilter) {
        if (dialog) {
            disconnect(dialog, nullptr, this, nullptr);
            dialog->hide();
        }
        onCompleteEditingAdjustment(DialogView::Reject);
    }
}

QDialog *Daubrick::filterDialog() const
{
    return m_filterDialog;
}

QDialog *Daubrick::createFilterDialog(Filter *filter)
{
    QDialog *dialog = DialogView::createDialog(this, qmlUrl(QStringLiteral("Qml/DialogView.qml")), filter, false);
    const QSettings settings;
    const QVariant stored = settings.value(QLatin1String(keyFilterDialogPosition));
    dialog->move(stored.isValid() ? stored.toPoint() : frameGeometry().topLeft() + QPoint(100, 100));
    dialog->setModal(false);
    m_filterDialog = dialog;
    return dialog;
}

void Daubrick::storeFilterDialogPosition()
{
    if (m_filterDialog)
        QSettings().setValue(QLatin1String(keyFilterDialogPosition), m_filterDialog->frameGeometry().topLeft());
}

void Daubrick::executeCommandOn(Project *project, Command *command)
{
    if (project == m_project) {
        executeCommand(command, nullptr);
        return;
    }
    if (Command::executeOn(command, project))
        delete command;
    updateActions();
}
