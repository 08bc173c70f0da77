// The main window's Resize Image and Resize Canvas: a dialog for the new
// size, then one resize command.
#include "Daubrick.h"

#include "CanvasCommands.h"
#include "DialogView.h"
#include "ResizeCanvasDialog.h"
#include "ResizeImageDialog.h"

void Daubrick::onResizeImage()
{
    if (!m_project)
        return;
    ResizeImageController controller(m_project);
    if (DialogView::runController(this, &controller) != DialogView::Accept || !m_project)
        return;
    executeCommand(new ResizeImageCommand(controller.targetRect(), controller.projectDpi()), nullptr);
}

void Daubrick::onResizeCanvas()
{
    if (!m_project)
        return;
    ResizeCanvasController controller(m_project);
    if (DialogView::runController(this, &controller) != DialogView::Accept || !m_project)
        return;
    executeCommand(new ResizeCanvasCommand(controller.targetRect(), false), nullptr);
}
