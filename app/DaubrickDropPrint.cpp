// Files and pictures dropped on the window, and printing the current
// project.
#include "Daubrick.h"

#include "ImageSurface.h"
#include "PrintDialogs.h"
#include "Project.h"
#include "ScopedWaitCursor.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QUrl>

// Takes the drag when it carries a picture or URLs of whatever kind. Which of them can be opened
// is settled only in dropEvent, so a drag of web links alone is accepted here and opens nothing
// there.
void Daubrick::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (mime && (mime->hasImage() || mime->hasUrls()))
        event->acceptProposedAction();
}

// No second look at the data: Qt sends move events only to a widget that accepted the enter event,
// so dragEnterEvent has already done the check.
void Daubrick::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void Daubrick::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void Daubrick::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime)
        return;
    // A picture dragged out of another program often comes with its address
    // too; the picture is what was meant.
    if (mime->hasImage()) {
        ScopedWaitCursor wait;
        const QVariant data = mime->imageData();
        // The platform may hand over a QImage or a QPixmap. Data that is neither ends as a null
        // image and is refused below.
        const QImage image = data.canConvert<QImage>() ? data.value<QImage>() : data.value<QPixmap>().toImage();
        if (image.isNull())
            return;
        // Created without a parent, so it has to be deleted here if it turns out invalid and never
        // reaches addProject.
        auto *project = new Project(image, nullptr);
        if (!project->isValid()) {
            delete project;
            return;
        }
        addProject(project);
        // Refreshes the title and the Save action; a clean project that has no filename still
        // leaves Save enabled.
        onUndoCleanStateChanged(true);
        event->acceptProposedAction();
    } else if (mime->hasUrls()) {
        ScopedWaitCursor wait;
        for (const QUrl &url : mime->urls()) {
            if (url.isLocalFile())
                openProject(url.toLocalFile());
        }
        event->acceptProposedAction();
    }
}

// Gives the largest area of the image's proportions that fits the viewport, kept at its top left
// corner and not centred: a 400 x 200 image in a 1000 x 1000 viewport gets 1000 x 500.
QRect Daubrick::printViewport(const QSize &imageSize, const QRect &viewport)
{
    QSize fitted = imageSize;
    fitted.scale(viewport.size(), Qt::KeepAspectRatio);
    return QRect(viewport.topLeft(), fitted);
}

void Daubrick::onPrint()
{
    Project *project = m_project;
    if (!project)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!PrintDialogs::setUpPrinter(&printer, this))
        return;
    showStatusTip(QStringLiteral("Printing %1").arg(project->name()), false);

    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const int width = project->width;
    const int height = project->height;
    // Viewport is in device pixels and window in image pixels, so the painter does the scaling and
    // the image can be drawn at 0, 0 in its own size.
    painter.setViewport(printViewport(QSize(width, height), painter.viewport()));
    painter.setWindow(0, 0, width, height);
    {
        // Held while the composite is read so that no command or pass changes
        // it under the printout.
        QMutexLocker locker(&project->projectMutex);
        const ImageSurfaceBase *composite = project->compositeSurface();
        // The QImage below wraps the composite's memory without copying it and takes its size from
        // the project, so a surface of another size would be misread. On a mismatch nothing is
        // drawn.
        if (composite && composite->width() == width && composite->height() == height && composite->constPixels()) {
            const QImage image(reinterpret_cast<const uchar *>(composite->constPixels()), width, height,
                               QImage::Format_ARGB32);
            painter.drawImage(0, 0, image);
        }
    }
    painter.end();
}
