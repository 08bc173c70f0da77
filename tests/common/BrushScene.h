#ifndef DAUBRICK_BRUSHSCENE_H
#define DAUBRICK_BRUSHSCENE_H

// The tool scene with a brush tool in it, for the brush tool tests: a
// project with one layer on a canvas at zoom 1, driven by synthesised pen
// input.

#include "BrushTool.h"
#include "ToolScene.h"

#include <QKeyEvent>

namespace brushscene {

using toolscene::CommandWindow;
using toolscene::line;
using toolscene::Path;

struct Scene : toolscene::Scene {
    explicit Scene(BrushTool *brush, unsigned int fill = 0xff808080u, int width = 128, int height = 128)
        : toolscene::Scene(brush, width, height, fill)
        , tool(brush)
    {
    }

    // The scene's tool as the brush it is.
    BrushTool *tool;
};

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
