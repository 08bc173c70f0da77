// The Edit, Select, View and Help operations: clipboard and selection
// commands, the grid, the two panel flags, full screen and the help pages.
#include "Daubrick.h"

#include "AboutDialog.h"
#include "ClearSelectionCommand.h"
#include "ClearSelectionDialog.h"
#include "ClipboardCommands.h"
#include "CommandRegistry.h"
#include "DialogView.h"
#include "GridOptionsDialog.h"
#include "ImageCanvas.h"
#include "MainView.h"
#include "MainWindowForm.h"
#include "Project.h"

#include <QCursor>
#include <QDesktopServices>
#include <QMutexLocker>
#include <QQuickItem>

namespace {

// Looks under the project's mutex, which is released again before the caller runs its command.
bool hasSelectedLayer(Project *project)
{
    QMutexLocker locker(&project->projectMutex);
    return project->selectedLayer() != nullptr;
}

} // namespace

void Daubrick::onCut()
{
    runLayerCommand(new CutCommand);
}

void Daubrick::onCopy()
{
    // Checked before a command exists, because executeCommand clears the status line and
    // deactivates the current tool even for a command that would find nothing to copy.
    if (!m_project || !hasSelectedLayer(m_project))
        return;
    auto *command = new CopyCommand;
    command->setName(tr("Copy"));
    executeCommand(command, nullptr);
}

void Daubrick::onPaste()
{
    runLayerCommand(new PasteCommand);
}

// Needs only an open project, not a selected layer as onCopy does.
void Daubrick::onCopyMerged()
{
    if (!m_project)
        return;
    auto *command = new CopyMergedCommand;
    command->setName(tr("Copy Merged"));
    executeCommand(command, nullptr);
}

void Daubrick::onSelectAll()
{
    if (m_project)
        executeCommand(createCommand(QStringLiteral("SelectAllCommand"), {}), nullptr);
}

void Daubrick::onSelectNone()
{
    if (m_project)
        executeCommand(createCommand(QStringLiteral("SelectNoneCommand"), {}), nullptr);
}

void Daubrick::onClearSelection()
{
    if (!m_project)
        return;
    ClearSelectionController controller;
    // The dialog runs its own event loop, during which the current project can change or go away,
    // so m_project is tested again afterwards. Settings are stored only when the dialog was
    // accepted.
    if (DialogView::runController(this, &controller) != DialogView::Accept || !m_project)
        return;
    controller.saveSettings();
    // The transparent choice overrides the picked colour with one of zero alpha.
    const QColor colour = controller.fillTransparent() ? QColor(0, 0, 0, 0) : controller.fillCol();
    auto *command = new ClearSelectionCommand(tr("Clear Selection"));
    command->colour = colour;
    executeCommand(command, nullptr);
}

// The action's check mark is already switched when this runs, so the canvas simply copies it.
void Daubrick::onToggleShowGrid()
{
    if (m_canvas)
        m_canvas->setShowGrid(m_form->actionShow_Grid->isChecked());
}

void Daubrick::onToggleSnapToGrid()
{
    if (m_canvas)
        m_canvas->setSnapToGrid(m_form->actionSnap_To_Grid->isChecked());
}

void Daubrick::onGridOptions()
{
    if (!m_canvas)
        return;
    GridOptionsController::showDialog(m_canvas);
    // The canvas may be gone once the dialog returns. If it is still there, both actions take
    // their check marks from it, since its flags may have been set without them.
    if (!m_canvas)
        return;
    m_form->actionShow_Grid->setChecked(m_canvas->showGrid());
    m_form->actionSnap_To_Grid->setChecked(m_canvas->snapToGrid());
}

// Unlike the grid toggles, this flips the window's own flag and does not read the action's check
// mark.
void Daubrick::onToggleLayersPanel()
{
    setLayersPanelVisible(!m_layersPanelVisible);
}

void Daubrick::onToggleNavigator()
{
    setNavVisible(!m_navVisible);
}

// Only the full screen bit is changed, so a maximised window keeps its maximised bit and returns
// to that state on leaving full screen.
void Daubrick::onFullscreenToggled()
{
    if (m_form->actionFullscreen->isChecked())
        setWindowState(windowState() | Qt::WindowFullScreen);
    else
        setWindowState(windowState() & ~Qt::WindowFullScreen);
}

void Daubrick::focusView()
{
    if (MainView *view = mainView())
        view->setFocus(Qt::OtherFocusReason);
}

// Compares the item's position, which is relative to its parent item, with the cursor in this
// window's coordinates; the two match for an item whose parent starts at the window's origin.
// Fractions are cut off, so an x of 10.7 counts as 10.
bool Daubrick::isMouseInside(QQuickItem *item)
{
    if (!item)
        return false;
    const QRect area(int(item->x()), int(item->y()), int(item->width()), int(item->height()));
    return area.contains(mapFromGlobal(QCursor::pos()));
}

// An empty page means the home address itself. Any other is resolved as a relative reference,
// which replaces whatever follows the last slash in the home address's path.
QUrl Daubrick::websiteUrl(const QString &page)
{
    const QUrl home(makerWebSite());
    return page.isEmpty() ? home : home.resolved(QUrl(page));
}

void Daubrick::openWebPage(const QString &page)
{
    // Without a browser the user can still type the address themselves.
    const QUrl url = websiteUrl(page);
    if (!urlOpener(url))
        showStatusTip(tr("Could not open a web browser; the page is at %1").arg(url.toString()), true);
}

void Daubrick::onHelpContents()
{
    openWebPage(QStringLiteral("docs"));
}

void Daubrick::onHelpTutorials()
{
    openWebPage(QStringLiteral("tutorials"));
}

void Daubrick::onVisitWebsite()
{
    openWebPage(QString());
}

void Daubrick::onSendFeedback()
{
}

// A hook for development builds; it reports nothing.
void Daubrick::onPrintLayerInfo()
{
}
