/*
 * Builds single-colour layers, puts them into a project, runs commands on it and reads names and
 * pixels back for comparison. Layers from bitmap() enter the project through stack(), stackNamed()
 * does both steps, and execute() then applies a command. Colours are 32-bit values with alpha in
 * the top byte.
 */
#ifndef DAUBRICK_LAYERFIXTURES_H
#define DAUBRICK_LAYERFIXTURES_H

// Small layer stacks and pixel reads for the layer command tests.

#include "BitmapLayer.h"
#include "BlendOp.h"
#include "Command.h"
#include "ImageSurface.h"
#include "Project.h"
#include "Selection.h"

#include <QList>
#include <QMutexLocker>
#include <QStringList>

#include <memory>

namespace layerfixtures {

constexpr unsigned int Red = 0xffff0000u;
constexpr unsigned int Green = 0xff00ff00u;
constexpr unsigned int Blue = 0xff0000ffu;
// Mask levels as opaque greys, the form select() writes: level 255 gives Shown, level 0 gives
// Hidden.
constexpr unsigned int Shown = 0xffffffffu;
constexpr unsigned int Hidden = 0xff000000u;

using Pixels = QList<unsigned int>;

inline BitmapLayer *bitmap(Project &p, const QString &name, const QRect &r = QRect(0, 0, 1, 1), unsigned int colour = Red)
{
    auto *layer = new BitmapLayer(&p, r.width(), r.height());
    layer->surface()->setOrigin(r.topLeft());
    layer->surface()->fill(colour);
    layer->setName(name);
    return layer;
}

// Layers given top first.
inline void stack(Project &p, const QList<Layer *> &layers)
{
    // Inserts the bottom layer first and the top one last: {A, B, C} goes in as C, B, A.
    for (qsizetype i = layers.size() - 1; i >= 0; --i)
        p.insertLayer(layers.at(i), nullptr);
}

inline void stackNamed(Project &p, const QStringList &names)
{
    QList<Layer *> layers;
    for (const QString &name : names)
        layers.append(bitmap(p, name));
    stack(p, layers);
}

inline QStringList names(const Project &p)
{
    QStringList list;
    for (const Layer *layer : p.layers)
        list.append(layer->name());
    return list;
}

inline QString selectedName(const Project &p)
{
    return p.selectedLayer() ? p.selectedLayer()->name() : QStringLiteral("<none>");
}

// Executes as the main window does; true when the history kept the command.
inline bool execute(Command *command, Project &p)
{
    // After false the command is already deleted, so a test must not touch it again.
    const bool callerOwns = Command::executeOn(command, &p);
    if (callerOwns)
        delete command;
    return !callerOwns;
}

// Row by row, both edges included: a 2 x 2 rectangle at (3, 4) gives (3, 4), (4, 4), (3, 5), (4,
// 5). An empty one gives an empty list.
inline Pixels pixels(const ImageSurfaceBase *s, const QRect &r)
{
    Pixels list;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            list.append(s->pixelAt(x, y));
    return list;
}

// The caller owns the surface returned.
inline ImageSurfaceBase *maskSurface(const QRect &r, unsigned int fill, unsigned int defaultPixel)
{
    auto *mask = new ImageSurfaceBase(r);
    mask->setMonochrome(true);
    mask->fill(fill);
    mask->setDefaultPixel(defaultPixel);
    return mask;
}

inline void select(Project &p, const QRect &r, unsigned int level = 255)
{
    // The render threads of an active project composite through the selection.
    QMutexLocker locker(&p.projectMutex);
    ImageSurfaceBase *mask = p.selection->mask();
    // Copies the level into all three colour bytes, so 128 becomes 0xff808080; it must not exceed
    // 255, or it would carry into the next byte.
    mask->fillRect(0xff000000u | (level * 0x010101u), StepRect(r, 1));
    p.selection->updateBounds();
}

inline unsigned int blended(int mode, unsigned int lower, unsigned int upper, float opacity)
{
    // The operation is made for this one pixel and freed on return.
    std::unique_ptr<BlendOp> op(createBlendOp(mode));
    return op->blendPixel(lower, upper, opacity);
}

} // namespace layerfixtures

#endif
