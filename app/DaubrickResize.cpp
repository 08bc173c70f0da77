// The main window's Resize Image and Resize Canvas: a dialog for the new
// size, then one resize command.
#include "Daubrick.h"

#include "CanvasCommands.h"
#include "DialogView.h"
#include "ResizeCanvasDialog.h"
#include "ResizeImageDialog.h"

#include <QDialog>

namespace {
// Runs the dialog for the controller modally; true when it was accepted.
bool acceptedResizeDialog(QWidget *parent, QObject *controller)
{
    QDialog *dialog = DialogView::createDialog(parent, qmlUrl(QStringLiteral("Qml/DialogView.qml")), controller, false);
    const int result = DialogView::execDialog(dialog);
    delete dialog;
    return result == DialogView::Accept;
}
} // namespace

void Daubrick::onResizeImage()
{
    if (!m_project)
        return;
    ResizeImageController controller(m_project);
    if (!acceptedResizeDialog(this, &controller) || !m_project)
        return;
    executeCommand(new ResizeImageCommand(controller.targetRect(), controller.projectDpi()), nullptr);
}

void Daubrick::onResizeCanvas()
{
    if (!m_project)
        return;
    ResizeCanvasController controller(m_project);
    if (!acceptedResizeDialog(this, &controller) || !m_project)
        return;
    executeCommand(new ResizeCanvasCommand(controller.targetRect(), false), nullptr);
}
