#ifndef DAUBRICK_BRUSHSCENE_H
#define DAUBRICK_BRUSHSCENE_H

// A project with one layer on a canvas at zoom 1, driven by synthesised pen
// input, for the brush tool tests.

#include "BitmapLayer.h"
#include "BrushTool.h"
#include "Command.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "MainWindow.h"
#include "Project.h"

#include <QImage>
#include <QKeyEvent>
#include <QMutexLocker>

namespace brushscene {

// Runs the tools' commands on one project, as the main window does.
class CommandWindow : public MainWindow {
public:
    explicit CommandWindow(Project *p)
        : target(p)
    {
        appWindow = this;
    }
    ~CommandWindow() override { appWindow = nullptr; }
    void executeCommand(Command *command, Tool *) override
    {
        if (Command::executeOn(command, target))
            delete command;
    }
    void showStatusTip(const QString &text, bool) override { tip = text; }

    Project *target;
    QString tip;
};

using Path = QList<QPointF>;

// A project with one layer filled with one colour on a canvas at zoom 1
// (view = image pixels), and a pen whose pressure the canvas reads.
struct Scene {
    explicit Scene(BrushTool *brush, unsigned int fill = 0xff808080u, int width = 128, int height = 128)
        : project(new Project(width, height))
        , window(project)
        , tool(brush)
    {
        layer = new BitmapLayer(project, width, height);
        layer->surface()->fill(fill);
        project->insertLayer(layer, nullptr);
        project->setIsActive(true);
        canvas.setSize(QSizeF(width, height));
        canvas.setProject(project);
        canvas.setZoom(1.0f);
        canvas.setTabletState(&pen);
        canvas.setTool(tool);
        project->setTool(tool);
    }
    ~Scene()
    {
        canvas.setTool(nullptr);
        project->setTool(nullptr);
        canvas.setProject(nullptr);
        delete project;
    }
    void stroke(const Path &path, float pressure = 0.0f)
    {
        pen.pressure = pressure;
        const QPoint first = path.first().toPoint();
        canvas.onMouseMoved(first.x(), first.y(), 0);
        canvas.onMousePressed(first.x(), first.y(), Qt::LeftButton);
        for (const QPointF &p : path)
            canvas.onMouseMoved(p.toPoint().x(), p.toPoint().y(), Qt::LeftButton);
        const QPoint last = path.last().toPoint();
        canvas.onMouseReleased(last.x(), last.y(), Qt::LeftButton);
    }
    void commit()
    {
        QMutexLocker locker(&project->projectMutex);
        project->commandThread.flush();
    }
    int history()
    {
        QMutexLocker locker(&project->projectMutex);
        return project->undoStack.count();
    }
    QImage pixels(ImageSurfaceBase *surface = nullptr)
    {
        QMutexLocker locker(&project->projectMutex);
        ImageSurfaceBase *s = surface ? surface : layer->surface();
        QImage image(s->bounds().size(), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, s->pixelAt(s->bounds().left() + x, s->bounds().top() + y));
        return image;
    }

    Project *project;
    CommandWindow window;
    BrushTool *tool;
    BitmapLayer *layer = nullptr;
    ImageCanvas canvas;
    TabletState pen;
};

inline Path line(QPointF a, QPointF b, int steps = 24)
{
    Path path;
    for (int i = 0; i <= steps; ++i)
        path << a + (b - a) * (qreal(i) / steps);
    return path;
}

inline QRect changedRect(const QImage &a, const QImage &b)
{
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

// A key pressed or released on the tool itself.
inline void press(BrushTool *tool, ImageCanvas *canvas, Project *project, int key, bool release = false)
{
    QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, key, Qt::NoModifier);
    if (release)
        tool->keyRelease(canvas, project, &event);
    else
        tool->keyPress(canvas, project, &event);
}

} // namespace brushscene

#endif
