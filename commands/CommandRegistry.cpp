#include "CommandRegistry.h"

#include "CanvasCommands.h"
#include "ClearSelectionCommand.h"
#include "ClipboardCommands.h"
#include "Command.h"
#include "FloodFillCommand.h"
#include "LayerCommands.h"
#include "LayerMaskCommands.h"
#include "MergeLayerCommands.h"
#include "SelectionCommands.h"
#include "TransformCommand.h"
#include "UndoCommandCommand.h"

#include <QCoreApplication>
#include <QMap>
#include <QMetaProperty>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

QMap<QString, CommandFactory> &registry()
{
    static QMap<QString, CommandFactory> factories;
    return factories;
}

// A logged dirty region is kept within a plane no image reaches, so that
// commands may widen it (feathering, growing) without integer overflow.
const QRect SafePlane(-(1 << 28), -(1 << 28), 1 << 29, 1 << 29);

// An offset beyond any image moves everything out of it; kept within the
// safe plane so that shifted origins cannot overflow.
QPoint boundedOffset(const QPoint &offset)
{
    const int limit = 1 << 28;
    return QPoint(std::clamp(offset.x(), -limit, limit), std::clamp(offset.y(), -limit, limit));
}

// A rectangle given in the map that lies within the safe plane (an empty one
// counts wherever it is).
bool hasRect(const QVariantMap &properties, const char *key)
{
    const QVariant value = properties.value(QLatin1StringView(key));
    if (value.metaType() != QMetaType::fromType<QRect>())
        return false;
    const QRect r = value.toRect();
    return r.isEmpty() || SafePlane.contains(r);
}

// Builds T with its constructor without arguments, names it as its own
// translation context would, then applies the map.
template <typename T>
T *build(const char *displayName, const QVariantMap &properties)
{
    T *command = new T;
    command->setName(QCoreApplication::translate(T::staticMetaObject.className(), displayName));
    applyCommandProperties(command, properties);
    if (auto *bitmap = qobject_cast<BitmapCommand *>(command))
        bitmap->dirtyRegion &= SafePlane;
    return command;
}

// Four corners, each a finite point within the safe plane: the transform
// rounds their bounds to whole pixels in int.
bool hasCorners(const QVariantMap &properties)
{
    const QVariant value = properties.value(QStringLiteral("corners"));
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return false;
    const QVariantList list = value.toList();
    if (list.size() < 4)
        return false;
    const double limit = double(1 << 28);
    for (int i = 0; i < 4; ++i) {
        const QMetaType type = list.at(i).metaType();
        if (type != QMetaType::fromType<QPointF>() && type != QMetaType::fromType<QPoint>())
            return false;
        const QPointF p = list.at(i).toPointF();
        if (!(std::fabs(p.x()) <= limit) || !(std::fabs(p.y()) <= limit))
            return false;
    }
    return true;
}

// A replayed replace must be able to restore the whole previous selection,
// and the factory does not know the image yet: without a logged region it
// takes the whole plane, which apply clips to the image rectangle.
void coverWholeImageWhenReplacing(SelectionToolCommand *command, const QVariantMap &properties)
{
    if (command->combineMode == 0 && !properties.contains(QStringLiteral("dirtyRegion")))
        command->dirtyRegion = SafePlane;
}

template <typename T>
Command *buildBox(const QVariantMap &properties, const char *displayName)
{
    T *command = build<T>(displayName, properties);
    coverWholeImageWhenReplacing(command, properties);
    // An empty box is a valid shape (in replace mode it clears the
    // selection); a missing one is not, nor one beyond any image by far.
    if (!hasRect(properties, "bound"))
        command->failed = true;
    return command;
}

struct Entry
{
    const char *className;
    CommandFactory factory;
};

#define DAUBRICK_PLAIN_FACTORY(Class, Name) \
    Entry{#Class, [](const QVariantMap &p) -> Command * { return build<Class>(QT_TRANSLATE_NOOP(#Class, Name), p); }}

const Entry entries[] = {
    Entry{"MoveSelectionCommand",
          [](const QVariantMap &p) -> Command * {
              auto *command = build<MoveSelectionCommand>(QT_TRANSLATE_NOOP("MoveSelectionCommand", "Move Selection"), p);
              command->offset = boundedOffset(command->offset);
              return command;
          }},
    Entry{"SelectBoxCommand",
          [](const QVariantMap &p) { return buildBox<SelectBoxCommand>(p, QT_TRANSLATE_NOOP("SelectBoxCommand", "Select Box")); }},
    Entry{"SelectEllipseCommand",
          [](const QVariantMap &p) {
              return buildBox<SelectEllipseCommand>(p, QT_TRANSLATE_NOOP("SelectEllipseCommand", "Select Ellipse"));
          }},
    Entry{"SelectLassoCommand",
          [](const QVariantMap &p) -> Command * {
              auto *command = build<SelectLassoCommand>(QT_TRANSLATE_NOOP("SelectLassoCommand", "Lasso Select"), p);
              coverWholeImageWhenReplacing(command, p);
              if (command->vertices.isEmpty())
                  command->failed = true;
              return command;
          }},
    DAUBRICK_PLAIN_FACTORY(SelectAllCommand, "Select All"),
    DAUBRICK_PLAIN_FACTORY(SelectNoneCommand, "Select None"),
    DAUBRICK_PLAIN_FACTORY(LoadSelectionFromLayerCommand, "Load Selection"),
    DAUBRICK_PLAIN_FACTORY(UndoCommandCommand, "Undo"),
    DAUBRICK_PLAIN_FACTORY(RedoCommandCommand, "Redo"),
    DAUBRICK_PLAIN_FACTORY(CopyCommand, "Copy"),
    DAUBRICK_PLAIN_FACTORY(CutCommand, "Cut"),
    DAUBRICK_PLAIN_FACTORY(PasteCommand, "Paste"),
    DAUBRICK_PLAIN_FACTORY(ClearSelectionCommand, "Clear Selection"),
    DAUBRICK_PLAIN_FACTORY(NewLayerCommand, "New Layer"),
    DAUBRICK_PLAIN_FACTORY(DuplicateLayerCommand, "Duplicate Layer"),
    DAUBRICK_PLAIN_FACTORY(DeleteLayerCommand, "Delete Layer"),
    Entry{"MoveLayerCommand",
          [](const QVariantMap &p) -> Command * {
              auto *command = build<MoveLayerCommand>(QT_TRANSLATE_NOOP("MoveLayerCommand", "Move Layer"), p);
              command->offset = boundedOffset(command->offset);
              return command;
          }},
    DAUBRICK_PLAIN_FACTORY(CreateLayerMaskCommand, "Add Layer Mask"),
    DAUBRICK_PLAIN_FACTORY(DeleteLayerMaskCommand, "Delete Layer Mask"),
    DAUBRICK_PLAIN_FACTORY(MergeDownCommand, "Merge Layers"),
    DAUBRICK_PLAIN_FACTORY(FlattenImageCommand, "Flatten Image"),
    // Built without a surface: only the flood-fill tool can give one, so a
    // replayed fill fails when executed.
    DAUBRICK_PLAIN_FACTORY(FloodFillCommand, "Flood Fill"),
    Entry{"TransformCommand",
          [](const QVariantMap &p) -> Command * {
              auto *command = build<TransformCommand>(QT_TRANSLATE_NOOP("TransformCommand", "Transform"), p);
              if (!hasCorners(p))
                  command->failed = true;
              return command;
          }},
    Entry{"ResizeCanvasCommand",
          [](const QVariantMap &p) -> Command * {
              auto *command = build<ResizeCanvasCommand>(QT_TRANSLATE_NOOP("ResizeCanvasCommand", "Resize Canvas"), p);
              if (!hasRect(p, "bound") || command->bound.isEmpty())
                  command->failed = true;
              return command;
          }},
};

#undef DAUBRICK_PLAIN_FACTORY

} // namespace

void registerCommandTypes()
{
    for (const Entry &entry : entries)
        registerCommandType(QLatin1StringView(entry.className), entry.factory);
}

void registerCommandType(const QString &className, CommandFactory factory)
{
    registry().insert(className, factory);
}

void unregisterCommandTypes() {}

QStringList registeredCommandTypes()
{
    return registry().keys();
}

Command *createCommand(const QString &className, const QVariantMap &properties)
{
    const CommandFactory factory = registry().value(className);
    return factory ? factory(properties) : nullptr;
}

void applyCommandProperties(Command *command, const QVariantMap &properties)
{
    if (!command)
        return;
    const QMetaObject *meta = command->metaObject();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const QByteArray key = it.key().toLatin1();
        if (key.isEmpty())
            continue;
        const int index = meta->indexOfProperty(key.constData());
        if (index >= 0 && !meta->property(index).isWritable())
            continue;
        command->setProperty(key.constData(), it.value());
    }
}
