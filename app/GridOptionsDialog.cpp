/*
 * Puts the canvas's grid settings behind a dialog whose edits reach the canvas at once. Getters
 * and setters forward to the canvas, whose change signals come back as the controller's own;
 * showDialog() notes the old settings, runs the dialog modally and writes them back unless it was
 * accepted.
 */
#include "GridOptionsDialog.h"

#include "DialogView.h"
#include "ImageCanvas.h"
#include "MainWindow.h"

#include <QDialog>

GridOptionsController::GridOptionsController(ImageCanvas *canvas)
    : m_canvas(canvas)
{
    if (!canvas)
        return;
    connect(canvas, &ImageCanvas::gridSizeXChanged, this, &GridOptionsController::xResChanged);
    connect(canvas, &ImageCanvas::gridSizeYChanged, this, &GridOptionsController::yResChanged);
    connect(canvas, &ImageCanvas::showGridChanged, this, &GridOptionsController::showGridChanged);
    connect(canvas, &ImageCanvas::snapToGridChanged, this, &GridOptionsController::snapToGridChanged);
}

int GridOptionsController::xRes() const
{
    // With no canvas the step reads 1, not 0.
    return m_canvas ? m_canvas->gridSizeX() : 1;
}
int GridOptionsController::yRes() const
{
    return m_canvas ? m_canvas->gridSizeY() : 1;
}
bool GridOptionsController::showGrid() const
{
    return m_canvas && m_canvas->showGrid();
}
bool GridOptionsController::snapToGrid() const
{
    return m_canvas && m_canvas->snapToGrid();
}

void GridOptionsController::setXRes(int size)
{
    if (m_canvas)
        m_canvas->setGridSizeX(size);
}

void GridOptionsController::setYRes(int size)
{
    if (m_canvas)
        m_canvas->setGridSizeY(size);
}

void GridOptionsController::setShowGrid(bool on)
{
    if (m_canvas)
        m_canvas->setShowGrid(on);
}

void GridOptionsController::setSnapToGrid(bool on)
{
    if (m_canvas)
        m_canvas->setSnapToGrid(on);
}

void GridOptionsController::showDialog(ImageCanvas *canvas)
{
    if (!canvas)
        return;
    // The dialog runs an event loop, in which the canvas may be deleted; the guard then turns
    // null.
    const QPointer<ImageCanvas> guard(canvas);
    const bool showGrid = canvas->showGrid();
    const bool snapToGrid = canvas->snapToGrid();
    const int sizeX = canvas->gridSizeX();
    const int sizeY = canvas->gridSizeY();

    int result = DialogView::Reject;
    {
        // The block ends the controller before the grid is restored, so the restore sends nothing
        // through it.
        GridOptionsController controller(canvas);
        result = DialogView::runController(appWindow, &controller);
    }
    // Accepting needs no write: the edits are on the canvas already.
    if (result == DialogView::Accept || !guard)
        return;
    guard->setShowGrid(showGrid);
    guard->setSnapToGrid(snapToGrid);
    guard->setGridSizeX(sizeX);
    guard->setGridSizeY(sizeY);
}
