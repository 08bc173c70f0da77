/*
 * Holds the settings of a project to be made and builds it on request. The clipboard is watched by
 * a one-second poll and by its own change signal; both lead to takeClipboardSize, which writes the
 * held image's size over the entered one. Setters return early on an unchanged value, so a binding
 * that writes back what it read causes no loop.
 */
#include "NewProjectDialog.h"

#include "BitmapLayer.h"
#include "ImageImport.h"
#include "ImageSurface.h"
#include "Project.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

bool ClipboardProvider::refresh(bool sizeOnly)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    const QImage image = clipboard->image(QClipboard::Clipboard);
    if (image.isNull())
        return false;
    // The held image starts null, with size 0 by 0, so the first image found passes even the
    // size-only test.
    if (sizeOnly && image.size() == m_image.size())
        return false;
    m_image = image;
    emit imageChanged();
    return true;
}

NewProjectController::NewProjectController()
    : m_timer(new QTimer(this))
    , m_clipboard(new ClipboardProvider)
{
    connect(m_timer, &QTimer::timeout, this, &NewProjectController::onTimerTicked);
    // Another image of the same size is news too; the poll alone, which only
    // compares sizes, would keep offering the old one.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &NewProjectController::onClipboardChanged);
    m_timer->start(1000);
    // Looks once at once, so an image already on the clipboard sets the size without waiting for
    // the first tick.
    onTimerTicked();
}

NewProjectController::~NewProjectController()
{
    // The provider was made without a parent, unlike the timer, so it must be deleted here.
    delete m_clipboard;
}

void NewProjectController::setProjectWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit paramChanged();
}

void NewProjectController::setProjectHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit paramChanged();
}

void NewProjectController::setProjectDpi(int dpi)
{
    if (dpi == m_dpi)
        return;
    m_dpi = dpi;
    emit paramChanged();
}

void NewProjectController::setCreateFromClipboard(bool on)
{
    if (on == m_createFromClipboard)
        return;
    // Asking for this with no image held leaves it off, but paramChanged is still emitted so that
    // a bound control reads the real value again.
    if (on && hasClipboardImage()) {
        m_createFromClipboard = true;
        takeClipboardSize();
    } else {
        m_createFromClipboard = false;
    }
    emit paramChanged();
}

void NewProjectController::setFillTransparent(bool on)
{
    if (on == m_fillTransparent)
        return;
    m_fillTransparent = on;
    emit fillTransparentChanged();
}

void NewProjectController::setFillCol(const QColor &colour)
{
    if (colour == m_fillCol)
        return;
    m_fillCol = colour;
    emit fillColChanged();
}

void NewProjectController::takeClipboardSize()
{
    const QSize size = m_clipboard->heldImage().size();
    setProjectWidth(size.width());
    setProjectHeight(size.height());
}

void NewProjectController::onTimerTicked()
{
    if (m_clipboard->refresh(true))
        takeClipboardSize();
}

void NewProjectController::onClipboardChanged()
{
    if (m_clipboard->refresh(false))
        takeClipboardSize();
}

QSize NewProjectController::createdSize() const
{
    if (m_createFromClipboard && hasClipboardImage())
        return m_clipboard->heldImage().size();
    // An entered 0 by 600 gives 1 by 600.
    return QSize(qMax(1, m_width), qMax(1, m_height));
}

Project *NewProjectController::createProject() const
{
    Project *project = nullptr;
    const QSize size = createdSize();
    if (m_createFromClipboard && hasClipboardImage()) {
        // A deep copy keeps the project's pixels independent of the image held here.
        project = new Project(m_clipboard->heldImage().copy(), nullptr);
    } else {
        // An image larger than any file may hold would only fail later, or
        // take the machine's memory first.
        if (!importSizeAllowed(size.width(), size.height()))
            return nullptr;
        project = new Project(size.width(), size.height(), nullptr);
        BitmapLayer *layer = nullptr;
        if (m_fillTransparent) {
            layer = new BitmapLayer(project, 0, 0);
        } else {
            layer = new BitmapLayer(project, size.width(), size.height());
            // A surface of another size did not get its pixels. The layer is not in the project
            // yet, so each is deleted on its own.
            if (layer->surface()->size() != size) {
                delete layer;
                delete project;
                return nullptr;
            }
            layer->surface()->fill(m_fillCol.rgba());
        }
        layer->setName(QStringLiteral("Background"));
        layer->notifyPixelsChanged();
        project->insertLayer(layer, nullptr);
    }
    // Checks the result of both branches, so the caller gets a project of exactly createdSize or
    // null.
    if (!project->isValid() || project->width != size.width() || project->height != size.height()) {
        delete project;
        return nullptr;
    }
    project->dpi = m_dpi;
    return project;
}
