/*
 * Supplies the neutral defaults that a concrete tool inherits, so a subclass such as TextTool
 * overrides just the hooks it needs. The non-virtual part runs the life cycle: activate and
 * deactivate guard the onActivate and onDeactivate hooks with a shared flag and hold the project
 * between them. Small helpers for status tips, size keys and the cursor ring serve the subclasses.
 */
#include "Tool.h"

#include "AppServices.h"

#include <QKeyEvent>
#include <QPainter>

Tool::Tool()
    : QObject(nullptr)
{
    // The project drives its current tool through that interface alone.
    LateUpcast<ProjectTool, Tool>::install();
}

void Tool::onSelected(Project *) { }
bool Tool::hasPreview()
{
    return false;
}
bool Tool::previewsCameraRawLayer()
{
    return false;
}

// Hands back the destination it was given, untouched, so a caller can carry on with the result
// whether or not a tool draws a preview.
ImageSurfaceBase *Tool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *, const Paint16Surface *,
                                         const ImageSurfaceBase *, const StepRect &)
{
    return dst;
}

ImageSurfaceBase *Tool::compositeLayerPreview(ImageSurfaceBase *dst, Layer *, const Paint16Surface *, const StepRect &)
{
    return dst;
}

void Tool::paintOverlay(QPainter *, ImageCanvas *) { }
void Tool::paintCursor(QPainter *, ImageCanvas *, const QPoint &) { }
QSize Tool::cursorRadius()
{
    // A negative size is invalid to QSize, which keeps "no radius" distinct from a radius of zero.
    return QSize(-1, -1);
}
void Tool::onWheel(ImageCanvas *, Project *, int) { }
bool Tool::keyPress(ImageCanvas *, Project *, QKeyEvent *)
{
    return false;
}
bool Tool::keyRelease(ImageCanvas *, Project *, QKeyEvent *)
{
    return false;
}
void Tool::mousePress(ImageCanvas *, Project *, const float[2], float) { }
void Tool::mouseMove(ImageCanvas *, Project *, const float[2], float) { }
QString Tool::basicControls()
{
    return QString();
}
QString Tool::advancedControls()
{
    return QString();
}
bool Tool::showInToolPanel()
{
    return true;
}
QString Tool::icon()
{
    return QString();
}
bool Tool::previewsOverComposite()
{
    return false;
}
bool Tool::isTransient()
{
    return false;
}
void Tool::onActivate(Project *) { }
void Tool::onDeactivate(Project *) { }

void Tool::activate(Project *p)
{
    if (active)
        return;
    // Flag and project are set before the hook runs, so onActivate can use the member, and a
    // nested activate returns early.
    active = true;
    project = p;
    onActivate(p);
    emit cursorChanged();
}

void Tool::deactivate(Project *p)
{
    if (!active)
        return;
    active = false;
    onDeactivate(p);
    // Cleared after the hook, which can therefore still reach the project through the member.
    project = nullptr;
}

void Tool::setCursorIndex(int index)
{
    cursorIndex = index;
    emit cursorChanged();
}

void Tool::setShortcut(const QKeySequence &key)
{
    if (key == shortcut)
        return;
    shortcut = key;
    emit shortcutChanged();
}

QString Tool::shortcutText() const
{
    return shortcut.toString(QKeySequence::PortableText);
}

bool Tool::hasAdvancedControls()
{
    return !advancedControls().isEmpty();
}

void Tool::showErrorTip(const QString &tip)
{
    if (AppServices *services = AppServices::instance())
        services->showStatusTip(tip, true);
}

void Tool::showStatusTip(const QString &tip)
{
    if (AppServices *services = AppServices::instance())
        services->showStatusTip(tip, false);
}

// Opposite keys are reciprocal: size 20 grows to 22 with ] and returns to about 20 with [. Zero
// means the key is not a size key, so test for it before multiplying.
float Tool::sizeKeyFactor(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_BracketRight:
        return 1.1f;
    case Qt::Key_BracketLeft:
        return 0.9090909f;
    case Qt::Key_BraceRight:
        return 1.5f;
    case Qt::Key_BraceLeft:
        return 0.6666667f;
    default:
        return 0.0f;
    }
}

// Two rings one pixel apart, dark outside and light inside, keep the cursor visible on light and
// dark images. Radius 10 draws them at 10.5 and 9.5.
void Tool::drawCursorRing(QPainter *painter, const QPointF &centre, qreal radius, int alpha)
{
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QColor(0, 0, 0, alpha));
    painter->drawEllipse(centre, radius + 0.5, radius + 0.5);
    painter->setPen(QColor(255, 255, 255, alpha));
    painter->drawEllipse(centre, radius - 0.5, radius - 0.5);
    painter->setRenderHint(QPainter::Antialiasing, false);
}
