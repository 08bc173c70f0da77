#ifndef DAUBRICK_CANVASTOOLFIXTURES_H
#define DAUBRICK_CANVASTOOLFIXTURES_H

// A window that runs a canvas tool's commands on one project, and the
// camera-raw sample as a project, for the crop and straighten tool tests.

#include "CameraRawLayer.h"
#include "Command.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "MainWindow.h"
#include "Project.h"
#include "TestData.h"
#include "UndoStack.h"

#include <QFile>
#include <QMutexLocker>
#include <QTest>

#include <FreeImage.h>

#include <memory>

namespace canvastoolfixtures {

class CommandWindow : public MainWindow {
public:
    explicit CommandWindow(Project *p = nullptr)
        : target(p)
    {
        appWindow = this;
    }
    ~CommandWindow() override { appWindow = nullptr; }
    void executeCommand(Command *command, Tool *) override
    {
        ++commands;
        if (Command::executeOn(command, target))
            delete command;
    }
    void showStatusTip(const QString &text, bool) override { tip = text; }

    Project *target;
    QString tip;
    int commands = 0;
};

// The project of the camera-raw sample (one camera-raw layer). The sample is
// part of the repository: when it does not open, the running test fails and
// the result is null.
inline std::unique_ptr<Project> rawSampleProject()
{
    const QString path = testDataPath(QStringLiteral("raw/LG-H815_sample_1mp.dng"));
    FIBITMAP *bitmap = FreeImage_Load(FIF_RAW, QFile::encodeName(path).constData(), RAW_DEFAULT);
    auto project = bitmap ? std::make_unique<Project>(bitmap) : nullptr;
    if (!project || !project->isValid() || !qobject_cast<CameraRawLayer *>(project->layers.value(0))) {
        QTest::qFail(qPrintable(QStringLiteral("the camera raw sample %1 does not open").arg(path)), __FILE__,
                     __LINE__);
        return nullptr;
    }
    return project;
}

// What undo must give back exactly: the canvas and every layer's bounds and
// pixels (a camera-raw layer's source samples).
struct ProjectShot {
    QSize canvas;
    QList<QRect> bounds;
    QList<QByteArray> data;
    static ProjectShot of(Project &p)
    {
        QMutexLocker locker(&p.projectMutex);
        ProjectShot shot;
        shot.canvas = QSize(p.width, p.height);
        for (Layer *layer : p.layers) {
            shot.bounds.append(layer->bounds());
            QByteArray bytes;
            if (auto *raw = qobject_cast<CameraRawLayer *>(layer)) {
                FIBITMAP *b = raw->rawBitmap();
                const int rowBytes = int(FreeImage_GetLine(b));
                for (int y = 0; b && y < int(FreeImage_GetHeight(b)); ++y)
                    bytes.append(reinterpret_cast<const char *>(FreeImage_GetScanLine(b, y)), rowBytes);
            } else if (const ImageSurfaceBase *s = layer->editSurface()) {
                const QRect r = s->bounds();
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x) {
                        const unsigned int v = s->pixelAt(x, y);
                        bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
                    }
            }
            shot.data.append(bytes);
        }
        return shot;
    }
    bool operator==(const ProjectShot &o) const { return canvas == o.canvas && bounds == o.bounds && data == o.data; }
};

inline int historyCount(Project &p)
{
    QMutexLocker locker(&p.projectMutex);
    return p.undoStack.count();
}

} // namespace canvastoolfixtures

#endif
