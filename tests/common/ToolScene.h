#ifndef DAUBRICK_TOOLSCENE_H
#define DAUBRICK_TOOLSCENE_H

// A project with one bitmap layer shown on a canvas at zoom 1 (view pixels
// are image pixels), a pen whose pressure the canvas reads, and a main
// window that runs the tools' commands on the project, for driving a tool
// with synthesised pointer input.

#include "BitmapLayer.h"
#include "Command.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "MainWindow.h"
#include "Project.h"
#include "Tool.h"

#include <QImage>
#include <QList>
#include <QMutexLocker>
#include <QPointF>
#include <QTest>

#include <atomic>

namespace toolscene {

// Has the render thread composite the image again and waits until one of its
// passes has completed. Nothing here takes a lock the pass releases, so that
// what the pass read stays unordered, for ThreadSanitizer, with what this
// thread does next: as when the user changes something while the image is
// being shown. The count is relaxed for the same reason; it and the slot,
// which reads nothing, stay until the project goes, and with it its threads.
inline bool backgroundPassShown(Project *project)
{
    static std::atomic<int> passes = 0;
    QObject::connect(
        project, &Project::compCompleted, project, [] { passes.fetch_add(1, std::memory_order_relaxed); },
        Qt::DirectConnection);
    // Counted before the pass is asked for: it may end before this returns.
    const int before = passes.load(std::memory_order_relaxed);
    project->recomposite();
    return QTest::qWaitFor([before] { return passes.load(std::memory_order_relaxed) > before; }, 20000);
}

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
        auto *history = qobject_cast<HistoryCommand *>(command);
        if (lockFreeSubmit && history) {
            // What HistoryCommand::execute does, without the project mutex
            // it takes for the layer's index: a test may hold that mutex on
            // another thread to keep a stroke queued.
            history->layerIndex = int(target->layers.indexOf(target->selectedLayer()));
            history->prepare(target);
            if (!target->submit(history))
                delete command;
            return;
        }
        if (Command::executeOn(command, target))
            delete command;
    }
    void showStatusTip(const QString &text, bool) override { tip = text; }

    Project *target;
    QString tip;
    bool lockFreeSubmit = false;
};

using Path = QList<QPointF>;

inline Path line(QPointF a, QPointF b, int steps = 24)
{
    Path path;
    for (int i = 0; i <= steps; ++i)
        path << a + (b - a) * (qreal(i) / steps);
    return path;
}

struct Scene {
    Scene(Tool *t, int w, int h, unsigned int fill)
        : project(new Project(w, h))
        , window(project)
        , tool(t)
    {
        layer = new BitmapLayer(project, w, h);
        layer->surface()->fill(fill);
        project->insertLayer(layer, nullptr);
        project->setIsActive(true);
        canvas.setSize(QSizeF(w, h));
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
    void press(QPointF p, float pressure = 0.0f)
    {
        pen.pressure = pressure;
        canvas.onMouseMoved(p.toPoint().x(), p.toPoint().y(), 0);
        canvas.onMousePressed(p.toPoint().x(), p.toPoint().y(), Qt::LeftButton);
    }
    void drag(const Path &path)
    {
        for (const QPointF &p : path)
            canvas.onMouseMoved(p.toPoint().x(), p.toPoint().y(), Qt::LeftButton);
    }
    void release(QPointF p) { canvas.onMouseReleased(p.toPoint().x(), p.toPoint().y(), Qt::LeftButton); }
    void stroke(const Path &path, float pressure = 0.0f)
    {
        press(path.first(), pressure);
        drag(path);
        release(path.last());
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
    QImage pixels(const ImageSurfaceBase *surface = nullptr)
    {
        QMutexLocker locker(&project->projectMutex);
        const ImageSurfaceBase *s = surface ? surface : layer->surface();
        QImage image(s->bounds().size(), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, s->pixelAt(s->bounds().left() + x, s->bounds().top() + y));
        return image;
    }

    Project *project;
    CommandWindow window;
    Tool *tool;
    BitmapLayer *layer = nullptr;
    ImageCanvas canvas;
    TabletState pen;
};

} // namespace toolscene

#endif
