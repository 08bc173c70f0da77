// Undo and redo are exact: seeded random command sequences on a small
// project, every state recorded whole, then the history walked back, forward
// and at random, each state compared with the one recorded for its place.
//
// A failure names its seed and the steps taken. More seeds, and longer
// sequences (commands, then walk steps), run with
//   DAUBRICK_UNDO_SEEDS=first:count DAUBRICK_UNDO_STEPS=24 ./commands_tst_undorandom

#include "AdjustmentLayer.h"
#include "AdjustmentLayerCommands.h"
#include "BitmapCommand.h"
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "CanvasCommands.h"
#include "CanvasFixtures.h"
#include "ClearSelectionCommand.h"
#include "CommandRegistry.h"
#include "EditAdjustmentCommand.h"
#include "Filter.h"
#include "FilterCommand.h"
#include "FilterFixtures.h"
#include "FilterRegistry.h"
#include "FloodFillCommand.h"
#include "ImageSurface.h"
#include "LayerCommands.h"
#include "LayerMaskCommands.h"
#include "MergeLayerCommands.h"
#include "Project.h"
#include "PropertyCommand.h"
#include "RotateFlipCanvasCommand.h"
#include "RotateLayerCommand.h"
#include "Selection.h"
#include "TextCommands.h"
#include "TextLayer.h"
#include "TransformCommand.h"

#include <QColor>
#include <QDebug>
#include <QMutexLocker>
#include <QTest>
#include "TestMain.h"
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <random>

namespace tst_undorandom {

namespace {

// A layer's content and extent as it must come back.
struct SurfaceState
{
    // Keeps a layer without a mask apart from one whose mask is empty.
    bool present = false;
    QRect bounds;
    // A mask with the same pixels but another default shows its layer differently outside its
    // bounds, so this has to come back as well.
    unsigned int defaultPixel = 0;
    bool monochrome = false;
    QList<unsigned int> pixels;

    // Copies everything, so the state stays valid when later commands change or delete the
    // surface. A null surface gives the default state with present false.
    static SurfaceState of(const ImageSurfaceBase *s)
    {
        SurfaceState state;
        if (!s)
            return state;
        state.present = true;
        // Where an empty surface sits shows nowhere.
        state.bounds = s->isEmpty() ? QRect() : s->bounds();
        state.defaultPixel = s->defaultPixel();
        state.monochrome = s->isMonochrome();
        const qsizetype count = qsizetype(s->width()) * s->height();
        // Relies on the rows lying one after another without padding. The product is formed in
        // qsizetype so that it cannot overflow int.
        state.pixels = QList<unsigned int>(s->constPixels(), s->constPixels() + count);
        return state;
    }
    bool operator==(const SurfaceState &) const = default;
};

struct LayerState
{
    // Only compared, never followed. Undoing a deletion must bring back the same object and not an
    // equal copy, because other history entries may point at it.
    const Layer *identity = nullptr;
    QString name;
    int type = 0;
    bool visible = true;
    float opacity = 1.0f;
    int blendMode = 0;
    bool maskSelected = false;
    bool maskLinked = true;
    bool maskEnabled = true;
    QRect bounds;
    SurfaceState pixels;
    SurfaceState mask;
    // A filter's settings, a text layer's place and text, or a camera-raw
    // layer's image and place.
    QVariant extra;

    bool operator==(const LayerState &) const = default;
};

struct ProjectState
{
    // The whole of what counts as exact for undo. Which layer is selected is not part of it, so
    // knownSequences can change the selected layer between commands without recording a new state.
    QSize canvas;
    int dpi = 0;
    QList<LayerState> layers;
    SurfaceState selection;
    // Bounds and clear flag are kept beside the mask pixels so that a stale cached value shows
    // even when the mask itself is right.
    QRect selectionBounds;
    bool selectionClear = true;

    bool operator==(const ProjectState &) const = default;
};

// Qt compares points and transforms with a tolerance; the text is drawn at
// whole pixels of its position, so the last bit counts.
QVariant exactly(const QPointF &p)
{
    // Seventeen significant digits tell any two doubles apart: 0.3 gives 0.29999999999999999 and
    // 0.1 + 0.2 gives 0.30000000000000004. As strings they are then compared exactly inside the
    // QVariant.
    QString out;
    QDebug(&out).nospace() << qSetRealNumberPrecision(17) << p.x() << ", " << p.y();
    return out;
}
QVariant exactly(const QTransform &t)
{
    QString out;
    QDebug d(&out);
    d.nospace() << qSetRealNumberPrecision(17);
    // All nine entries, so that a perspective part counts too.
    for (qreal v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
        d << v << " ";
    return out;
}

ProjectState stateOf(Project &p)
{
    // Held for the whole reading, so that canvas, layers and selection belong to one moment even
    // while the render threads are running.
    QMutexLocker locker(&p.projectMutex);
    ProjectState state;
    state.canvas = QSize(p.width, p.height);
    state.dpi = p.dpi;
    for (Layer *layer : std::as_const(p.layers)) {
        LayerState l;
        l.identity = layer;
        l.name = layer->name();
        l.type = int(layer->layerType());
        l.visible = layer->isVisible();
        l.opacity = layer->opacity();
        l.blendMode = int(layer->blendMode());
        l.maskSelected = layer->isMaskSelected();
        l.maskLinked = layer->isMaskLinked();
        l.maskEnabled = layer->isMaskEnabled();
        // Empty bounds are made equal wherever they sit, as SurfaceState::of does for surfaces.
        l.bounds = layer->bounds().isEmpty() ? QRect() : layer->bounds();
        l.pixels = SurfaceState::of(layer->bitmapSurface());
        l.mask = SurfaceState::of(layer->mask());
        // An adjustment layer may have no filter; extra then stays an invalid QVariant.
        if (auto *adjustment = qobject_cast<AdjustmentLayer *>(layer); adjustment && adjustment->filter())
            l.extra = adjustment->filter()->parameters();
        // A text layer is compared by what it draws as well as by what it is made of. Position and
        // transform go through exactly(), since a QPointF in the list would be compared with Qt's
        // tolerance.
        if (auto *text = qobject_cast<TextLayer *>(layer)) {
            l.pixels = SurfaceState::of(text->renderedSurface());
            l.extra = QVariantList{exactly(text->position()), exactly(text->transform()),
                                   text->document() ? text->document()->toHtml() : QString()};
        }
        // The image is stored as bytes, so it stays comparable after the layer's bitmap has been
        // replaced.
        if (auto *raw = qobject_cast<CameraRawLayer *>(layer); raw && raw->rawBitmap())
            l.extra = QVariantList{raw->rawBounds(), canvasfixtures::rawBytes(raw->rawBitmap())};
        state.layers.append(l);
    }
    state.selection = SurfaceState::of(p.selection->mask());
    state.selectionBounds = p.selection->bounds();
    state.selectionClear = p.selection->isClear();
    return state;
}

QString describe(const SurfaceState &a, const SurfaceState &b)
{
    if (a.present != b.present)
        return QStringLiteral("present %1 / %2").arg(a.present).arg(b.present);
    QString out;
    QDebug(&out).nospace() << "bounds " << a.bounds << " / " << b.bounds << ", default " << Qt::hex
                           << a.defaultPixel << " / " << b.defaultPixel;
    // Only equal bounds make an index mean the same pixel in both lists. With a width of 6 at
    // origin (0, 0), index 13 is the pixel (1, 2).
    if (a.bounds == b.bounds) {
        for (qsizetype i = 0; i < a.pixels.size(); ++i) {
            if (a.pixels.at(i) != b.pixels.at(i)) {
                const int x = a.bounds.left() + int(i % a.bounds.width());
                const int y = a.bounds.top() + int(i / a.bounds.width());
                QDebug(&out).nospace() << ", first pixel differing at (" << Qt::dec << x << ", " << y << "): "
                                       << Qt::hex << a.pixels.at(i) << " / " << b.pixels.at(i);
                break;
            }
        }
    }
    return out;
}

// Where two states differ, found first; "expected / actual".
QString difference(const ProjectState &expected, const ProjectState &actual)
{
    QString out;
    QDebug d(&out);
    d.nospace();
    // Canvas and layer count come first, because a difference there makes nearly everything after
    // it differ too. The equal count also lets the loop below index both lists.
    if (expected.canvas != actual.canvas || expected.dpi != actual.dpi) {
        d << "canvas " << expected.canvas << " " << expected.dpi << " / " << actual.canvas << " " << actual.dpi;
        return out;
    }
    if (expected.layers.size() != actual.layers.size()) {
        d << "layer count " << expected.layers.size() << " / " << actual.layers.size();
        return out;
    }
    for (qsizetype i = 0; i < expected.layers.size(); ++i) {
        const LayerState &a = expected.layers.at(i);
        const LayerState &b = actual.layers.at(i);
        if (a == b)
            continue;
        d << "layer " << i << " (" << a.name << " / " << b.name << "): ";
        if (a.identity != b.identity)
            d << "another layer object; ";
        if (!(a.pixels == b.pixels))
            d << "pixels " << describe(a.pixels, b.pixels) << "; ";
        if (!(a.mask == b.mask))
            d << "mask " << describe(a.mask, b.mask) << "; ";
        if (a.bounds != b.bounds)
            d << "bounds " << a.bounds << " / " << b.bounds << "; ";
        if (a.extra != b.extra)
            d << "settings " << a.extra << " / " << b.extra << "; ";
        // The small properties are turned into one string, so a single comparison decides whether
        // to print them and the message shows them side by side.
        const auto flags = [](const LayerState &l) {
            return QStringLiteral("visible %1 opacity %2 blend %3 mask selected %4 linked %5 enabled %6")
                .arg(l.visible)
                .arg(l.opacity)
                .arg(l.blendMode)
                .arg(l.maskSelected)
                .arg(l.maskLinked)
                .arg(l.maskEnabled);
        };
        if (flags(a) != flags(b))
            d << flags(a) << " / " << flags(b);
        // Stops at the first differing layer; later ones often differ for the same reason.
        return out;
    }
    // Reached only when canvas and layers agree, so for two unequal states the difference must lie
    // in the selection.
    d << "selection " << describe(expected.selection, actual.selection) << ", bounds " << expected.selectionBounds
      << " / " << actual.selectionBounds << ", clear " << expected.selectionClear << " / " << actual.selectionClear;
    return out;
}

// Stands in for a brush stroke: grows the edited surface to its rectangle,
// then paints a pattern that leaves some pixels alone and makes some
// transparent while keeping their colour, as an eraser does.
class PaintCommand : public BitmapCommand
{
    Q_OBJECT
public:
    PaintCommand(const QRect &r, quint32 s) : BitmapCommand(QStringLiteral("Paint")), rect(r), seed(s) {}

    // The steps depend on each other: dirtyRegion has to be set before the surface is grown to it,
    // and the old pixels have to be captured before the first one is painted, or undo would save
    // the painted ones.
    void apply(Project *project) override
    {
        Layer *layer = project->selectedLayer();
        ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
        if (!surface) {
            // Marks the command as refused when there is no layer or nothing to edit on it.
            failed = true;
            return;
        }
        dirtyRegion = rect;
        growTargetToRegion(project, surface);
        if (!capture(surface))
            return;
        // The surface may not have grown to the whole rectangle, and pixelPtr must be given places
        // inside it.
        const QRect r = dirtyRegion & surface->bounds();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                // The pattern depends only on the place and the seed, so applying the command
                // again paints the same pixels. The casts let negative coordinates wrap in
                // unsigned arithmetic, where overflow is well defined.
                const quint32 h = (quint32(x) * 73856093u) ^ (quint32(y) * 19349663u) ^ (seed * 83492791u);
                unsigned int *pixel = surface->pixelPtr(x, y);
                // A monochrome surface takes one grey in all three colour channels, and the
                // multiplication spreads it: 0x5a becomes 0x5a5a5a. Such pixels stay opaque.
                if (surface->isMonochrome()) {
                    *pixel = 0xff000000u | ((h >> 8) & 0xffu) * 0x010101u;
                    continue;
                }
                // About a quarter of the pixels stay as they are, a quarter lose their alpha but
                // keep their colour (0xff336699 becomes 0x00336699), and the rest get a new colour
                // and alpha. The second kind shows whether undo restores colours that cannot be
                // seen.
                switch (h % 4) {
                case 0: break;
                case 1: *pixel &= 0x00ffffffu; break;
                default: *pixel = (h & 0xff000000u) | ((h >> 5) & 0x00ffffffu); break;
                }
            }
        }
        // Cropping comes after painting, as only then is it known which margins hold anything, and
        // the signal goes out once pixels and extent are final.
        cropTarget(surface);
        emit surface->dataChanged();
    }

    QRect rect;
    quint32 seed;
};

// One command of a sequence, as the command log would name it.
struct Step
{
    // Either a type known to the command registry or one of the names that build() tests for.
    QString type;
    QVariantMap properties;

    // Goes into the log of a failure, so it has to show enough to repeat the step by hand.
    QString toString() const
    {
        QString out;
        QDebug(&out).nospace().noquote() << type << " " << properties;
        return out;
    }
};

class Sequence
{
public:
    // All choices come from this one generator, so a seed repeats its run. Adding, removing or
    // reordering a draw anywhere shifts everything after it and gives every seed a new sequence.
    // The draws also depend on the project's size and layer count, so a command that starts to
    // behave differently changes the later steps as well.
    explicit Sequence(quint32 seed) : random(seed) {}

    // With n of 1 or less the answer is 0 and no number is drawn, so an empty range does not
    // divide by zero.
    int below(int n) { return n <= 1 ? 0 : int(random() % quint32(n)); }
    // Both ends are included: between(-4, 4) has nine outcomes.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    // From 0 to 0.9999 in steps of a ten-thousandth; 1 is not reached.
    float unit() { return float(random() % 10000u) / 10000.0f; }

    // A rectangle about the canvas, sometimes reaching past it.
    QRect rectIn(const Project &p)
    {
        // On the 24x16 canvas x runs from -3 to 22 and the width from 1 to 15, so a rectangle can
        // also lie wholly outside, for example one pixel at (-3, -3).
        const int x = between(-3, p.width - 2);
        const int y = between(-3, p.height - 2);
        return QRect(x, y, between(1, p.width / 2 + 3), between(1, p.height / 2 + 3));
    }
    QColor colour()
    {
        // Fully transparent often enough that clearing and filling also erase.
        if (chance(30))
            return QColor(0, 0, 0, 0);
        return QColor::fromRgba(0xff000000u | quint32(random() & 0xffffffu));
    }

    // Fits a step to the canvas size and the number of layers only. Whether it suits the selected
    // layer is left to build() and to the command, so some steps are skipped or refused.
    Step next(Project &p, const QStringList &adjustments);

    std::mt19937 random;
};

Step Sequence::next(Project &p, const QStringList &adjustments)
{
    const int layers = int(p.layers.size());
    // The number of labels on a case is its weight: painting has 3 chances in 45. The labels end
    // at 42, so the default takes 43 and 44. A new case needs this bound raised, or it takes a
    // share from the text edits.
    const int choice = below(45);
    switch (choice) {
    case 0: case 1:
        return {"SelectBoxCommand",
                {{"bound", rectIn(p)}, {"combineMode", below(3)}, {"featherSize", chance(20) ? 1 : 0}}};
    case 2:
        return {"SelectEllipseCommand", {{"bound", rectIn(p)}, {"combineMode", below(3)}}};
    case 3: {
        QVariantList verts;
        // Three to five corners, drawn once when the loop starts. They may lie one pixel outside
        // the canvas.
        for (int i = between(3, 5); i > 0; --i)
            verts.append(QPointF(between(-1, p.width), between(-1, p.height)));
        return {"SelectLassoCommand", {{"verts", verts}, {"combineMode", below(3)}}};
    }
    case 4:
        return {"MoveSelectionCommand", {{"offset", QPoint(between(-4, 4), between(-4, 4))}}};
    case 5:
        return {chance(50) ? "SelectAllCommand" : "SelectNoneCommand", {}};
    case 6:
        return {"LoadSelectionFromLayerCommand", {{"layerIdx", below(layers)}, {"useMask", chance(50)}}};
    case 7:
        return {chance(50) ? "CopyCommand" : "PasteCommand", {}};
    case 8:
        return {"CutCommand", {}};
    case 9: case 10:
        return {"ClearSelectionCommand", {{"colour", colour()}}};
    case 11:
        return {"NewLayerCommand", {{"layerType", chance(80) ? 0 : 2}}};
    case 12:
        return {"DuplicateLayerCommand", {}};
    case 13:
        return {"DeleteLayerCommand", {}};
    case 14:
        return {"MoveLayerCommand", {{"offset", QPoint(between(-5, 5), between(-5, 5))}}};
    case 15:
        return {"CreateLayerMaskCommand", {{"createFromSelection", chance(50)}, {"invert", chance(30)}}};
    case 16:
        return {"DeleteLayerMaskCommand", {}};
    case 17:
        return {"MergeDownCommand", {}};
    case 18:
        return {"FlattenImageCommand", {}};
    case 19:
        return {"FloodFillCommand",
                {{"pos", QPoint(below(p.width), below(p.height))}, {"tolerance", unit() * 0.5f},
                 {"colour", colour()}, {"contiguous", chance(70)}, {"antialias", chance(50)},
                 {"opacity", chance(50) ? 1.0f : 0.5f}}};
    case 20: {
        // At least 5x5 after growing. Each corner then moves by up to one pixel either way, so
        // opposite sides stay about 3 pixels apart and the quadrilateral cannot collapse, which
        // TransformCommand would refuse.
        const QRect r = rectIn(p).adjusted(0, 0, 4, 4);
        QVariantList corners;
        // QRect's right and bottom are the last pixels inside, and the corners are outer edges,
        // hence the + 1.
        const QPointF c[4] = {r.topLeft(), QPointF(r.right() + 1, r.top()), QPointF(r.right() + 1, r.bottom() + 1),
                              QPointF(r.left(), r.bottom() + 1)};
        for (const QPointF &corner : c)
            corners.append(corner + QPointF(unit() * 2.0f - 1.0f, unit() * 2.0f - 1.0f));
        return {"TransformCommand", {{"corners", corners}}};
    }
    case 21: {
        // The limits keep a long run of resizes from shrinking the canvas to nothing or making the
        // states large. From a width of 24 the next one is 16 to 32.
        const int w = std::clamp(p.width + between(-8, 8), 4, 40);
        const int h = std::clamp(p.height + between(-8, 8), 4, 40);
        return {"ResizeCanvasCommand", {{"bound", QRect(between(-4, 4), between(-4, 4), w, h)}, {"clip", chance(50)}}};
    }
    case 22: case 23: {
        // These names must match the ones in build().
        static const char *const turns[] = {"Rotate90Command", "Rotate180Command", "Rotate270Command",
                                            "FlipHorizontalCommand", "FlipVerticalCommand"};
        return {turns[below(5)], {{"allLayers", chance(60)}}};
    }
    case 24:
        // Drawn without regard to the current size, so the image is usually scaled by different
        // factors across and down.
        return {"ResizeImageCommand",
                {{"bound", QRect(0, 0, between(6, 36), between(6, 30))}, {"dpi", chance(50) ? 72 : 150}}};
    case 25:
        return {"ApplyLayerMaskCommand", {}};
    case 26:
        return {"EnableLayerMaskCommand", {{"enable", chance(50)}}};
    case 27:
        return {"ReorderLayerCommand", {{"layerIdx", below(layers)}, {"targetIdx", below(layers)}}};
    case 28: case 29:
        return {"SelectLayerCommand", {{"index", below(layers)}}};
    case 30:
        return {"NewAdjustmentLayerCommand", {{"filterName", adjustments.at(below(int(adjustments.size())))}}};
    case 31:
        return {"RotateFlipSelectionCommand", {{"rotate90", chance(50)}, {"flipX", chance(50)}, {"flipY", chance(50)}}};
    case 32: {
        // Between about -0.4 and 0.4 radians.
        QVariantMap m{{"angle", (unit() - 0.5f) * 0.8f}};
        if (chance(40)) {
            // Four pixels smaller each way but never under 4, at an offset of 0 to 3. On 24x16
            // this is 20x12, which stays inside; on a canvas only 4 wide the region can reach past
            // the edge.
            const QSize size(std::max(4, p.width - 4), std::max(4, p.height - 4));
            m.insert("cropRegion", QRect(QPoint(between(0, 3), between(0, 3)), size));
            m.insert("autoCrop", true);
        }
        return {"RotateLayerCommand", m};
    }
    case 33:
        return {"RasteriseLayerCommand", {}};
    case 34: case 35: case 36:
        // The generator's result type may be wider than 32 bits, so the seed is narrowed before it
        // is stored and reads back through toUInt() unchanged.
        return {"PaintCommand", {{"rect", rectIn(p)}, {"seed", quint32(random())}}};
    case 37:
        return {"FilterCommand", {{"rect", rectIn(p)}, {"selection", chance(25)}}};
    case 38: {
        // Editing the mask or the pixels, and moving them together or apart,
        // decide what later commands change.
        static const char *const properties[] = {"opacity", "blendMode", "isVisible", "isMaskSelected",
                                                 "isMaskLinked"};
        // The index picks the name and the kind of value together: opacity from 0.25 to 1, a blend
        // mode number from 0 to 19, or a bool for the remaining three. Reordering the array breaks
        // this pairing.
        const int which = below(5);
        const QVariant value = which == 0 ? QVariant(float(between(1, 4)) * 0.25f)
                             : which == 1 ? QVariant(below(20))
                                          : QVariant(chance(50));
        return {"PropertyCommand", {{"property", properties[which]}, {"value", value}}};
    }
    case 39:
        // Carries no settings, because build() derives them from the filter the selected layer has
        // by then.
        return {"EditAdjustmentCommand", {}};
    case 40:
        return {"OpenOntoNewLayerCommand", {{"raw", chance(50)}, {"size", QSize(between(2, 9), between(2, 9))}}};
    case 41:
        return {"NewLayerFromMergedCommand", {}};
    case 42:
        return {"MoveTextCommand", {{"offset", QPoint(between(-4, 4), between(-4, 4))}}};
    default:
        // Also the case for every number without a label of its own.
        return {"EditTextCommand", {{"letter", QString(QChar(u'a' + below(26)))}}};
    }
}

// The result a filter computed over a rectangle of the edited surface: its
// colours inverted.
ImageSurfaceBase *invertedCopy(const ImageSurfaceBase *surface, const QRect &r)
{
    // The result covers all of r, even where r reaches past the surface. The exclusive or flips
    // the colour bits and keeps the alpha, so 0xff336699 becomes 0xffcc9966. The caller owns the
    // surface returned.
    auto *result = new ImageSurfaceBase(r);
    result->copyFrom(surface);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            *result->pixelPtr(x, y) ^= 0x00ffffffu;
    return result;
}

// Builds the command of a step for the project as it is now. Null when the
// step makes no sense now (it is skipped). A filter command reads its result
// when applied; result keeps it until then.
Command *build(const Step &step, Project &p, const QList<Filter *> &inverts, std::unique_ptr<ImageSurfaceBase> &result)
{
    // There are three ways to a command. Registered types come from createCommand with their
    // properties, types that need constructor arguments return from their branch, and the others
    // are created bare and get their properties at the end. The branches for adjustment settings
    // and text change the project themselves before making the command, as the tools do, so they
    // have to check for null before that change: a skipped step must leave no trace.
    const QVariantMap &m = step.properties;
    if (registeredCommandTypes().contains(step.type)) {
        Command *command = createCommand(step.type, m);
        // Only the flood-fill tool can say what to fill.
        if (auto *fill = qobject_cast<FloodFillCommand *>(command))
            fill->target = p.selectedLayer() ? p.selectedLayer()->editSurface() : nullptr;
        return command;
    }
    Layer *selected = p.selectedLayer();
    HistoryCommand *command = nullptr;
    if (step.type == "Rotate90Command")
        command = new Rotate90Command;
    else if (step.type == "Rotate180Command")
        command = new Rotate180Command;
    else if (step.type == "Rotate270Command")
        command = new Rotate270Command;
    else if (step.type == "FlipHorizontalCommand")
        command = new FlipHorizontalCommand;
    else if (step.type == "FlipVerticalCommand")
        command = new FlipVerticalCommand;
    else if (step.type == "ResizeImageCommand")
        return new ResizeImageCommand(m.value("bound").toRect(), m.value("dpi").toInt());
    else if (step.type == "ApplyLayerMaskCommand")
        command = new ApplyLayerMaskCommand;
    else if (step.type == "EnableLayerMaskCommand")
        return new EnableLayerMaskCommand(m.value("enable").toBool());
    else if (step.type == "ReorderLayerCommand")
        command = new ReorderLayerCommand;
    else if (step.type == "SelectLayerCommand")
        return new SelectLayerCommand(m.value("index").toInt(), false);
    else if (step.type == "NewAdjustmentLayerCommand")
        command = new NewAdjustmentLayerCommand;
    else if (step.type == "RotateFlipSelectionCommand")
        command = new RotateFlipSelectionCommand;
    else if (step.type == "RotateLayerCommand")
        command = new RotateLayerCommand;
    else if (step.type == "RasteriseLayerCommand")
        command = new RasteriseLayerCommand;
    else if (step.type == "PaintCommand")
        return new PaintCommand(m.value("rect").toRect(), m.value("seed").toUInt());
    else if (step.type == "FilterCommand") {
        // Colours inverted in the edited surface, or the selection inverted.
        const bool onSelection = m.value("selection").toBool();
        // The layer's edited surface can be its mask, so a filter step sometimes inverts a mask.
        ImageSurfaceBase *surface = onSelection ? p.selection->mask() : selected ? selected->editSurface() : nullptr;
        if (!surface)
            return nullptr;
        // Frees the result of the previous filter step. One slot is enough because runOne executes
        // a command straight after building it.
        result.reset(invertedCopy(surface, m.value("rect").toRect()));
        return new FilterCommand(inverts.at(onSelection ? 1 : 0), result.get(), surface);
    } else if (step.type == "PropertyCommand") {
        if (!selected)
            return nullptr;
        // Bound to the layer selected now, not to whichever is selected when it is undone.
        auto *property = new PropertyCommand(selected, m.value("property").toString());
        property->setValue(m.value("value"));
        return property;
    } else if (step.type == "EditAdjustmentCommand") {
        auto *adjustment = qobject_cast<AdjustmentLayer *>(selected);
        if (!adjustment || !adjustment->filter())
            return nullptr;
        Filter *filter = adjustment->filter();
        // Read before the filter is changed, since the command needs the settings to go back to.
        const QVariant old = filter->parameters();
        {
            QMutexLocker locker(&p.projectMutex);
            filter->setParameters(filterfixtures::perturbed(old));
        }
        // The new settings are read back from the filter, so the command records what the filter
        // really holds and not what was asked of it.
        return new EditAdjustmentCommand(filter, filter->parameters(), old);
    } else if (step.type == "OpenOntoNewLayerCommand") {
        const QSize size = m.value("size").toSize();
        FIBITMAP *bitmap = nullptr;
        if (m.value("raw").toBool()) {
            bitmap = canvasfixtures::makeRaw(size.width(), size.height());
        } else {
            bitmap = FreeImage_Allocate(size.width(), size.height(), 32);
            for (int y = 0; y < size.height(); ++y) {
                // FreeImage keeps the bottom row first, so y counts upward from the bottom here.
                auto *row = reinterpret_cast<unsigned int *>(FreeImage_GetScanLine(bitmap, y));
                for (int x = 0; x < size.width(); ++x)
                    row[x] = 0xff000000u | unsigned(x * 40) << 16 | unsigned(y * 40) << 8 | 0x55u;
            }
        }
        return new OpenOntoNewLayerCommand(bitmap, QStringLiteral("Opened"));
    } else if (step.type == "NewLayerFromMergedCommand") {
        command = new NewLayerFromMergedCommand;
    } else if (step.type == "MoveTextCommand") {
        auto *text = qobject_cast<TextLayer *>(selected);
        if (!text)
            return nullptr;
        // Taken before the layer is moved below, or undo would have nowhere to return to.
        const QPointF start = text->position();
        // The tool has moved the text when it records the drag.
        const QPointF end = start + QPointF(m.value("offset").toPoint());
        {
            QMutexLocker locker(&p.projectMutex);
            text->setPosition(end);
        }
        return new MoveTextCommand(text, start, end);
    } else if (step.type == "EditTextCommand") {
        auto *text = qobject_cast<TextLayer *>(selected);
        if (!text || !text->document())
            return nullptr;
        // Typed at the start, so that the document keeps each letter as an
        // undo step of its own.
        QTextCursor cursor(text->document());
        cursor.insertText(m.value("letter").toString());
        // The letter is already in the document at this point; the command records an edit that
        // has been made.
        return new EditTextCommand(nullptr, text);
    }
    // A type that no branch knows arrives here as null too and is skipped silently by runOne, so a
    // misspelt name in Sequence::next makes its step vanish without a failure.
    if (command)
        applyCommandProperties(command, m);
    return command;
}

struct Fixture
{
    // A limit of 0 keeps the whole history.
    explicit Fixture(int historyLimit = 0)
    {
        p.setIsActive(true);
        p.undoStack.limit = historyLimit;
        // Every pixel says where it came from; a few are transparent but
        // keep a colour, as erased pixels do.
        const auto layer = [this](const QString &name, const QRect &r, unsigned int tag, unsigned int alpha) {
            // The origin is set before the pixels are written, because pixelPtr takes canvas
            // coordinates. The 64 keeps the colour bytes positive for negative places: x -3 is
            // stored as 61. The background's pixel (0, 0) falls on the transparent pattern and
            // becomes 0x00404001.
            auto *l = new BitmapLayer(&p, r.width(), r.height());
            l->surface()->setOrigin(r.topLeft());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const unsigned int a = (x * 7 + y * 3) % 11 == 0 ? 0u : alpha;
                    *l->surface()->pixelPtr(x, y) = a << 24 | unsigned(x + 64) << 16 | unsigned(y + 64) << 8 | tag;
                }
            l->setName(name);
            return l;
        };
        // The layers are unlike each other on purpose: Top is half transparent and smaller than
        // the canvas, Middle reaches three columns past the left edge, and Background fills the
        // 24x16 canvas exactly.
        BitmapLayer *top = layer(QStringLiteral("Top"), QRect(13, 1, 9, 7), 3, 0x80);
        BitmapLayer *middle = layer(QStringLiteral("Middle"), QRect(-3, 5, 14, 10), 2, 0xff);
        BitmapLayer *background = layer(QStringLiteral("Background"), QRect(0, 0, 24, 16), 1, 0xff);
        // Smaller than its layer, with a white default, so the layer shows in full outside the
        // mask.
        auto *mask = new ImageSurfaceBase(QRect(2, 6, 8, 6));
        mask->setMonochrome(true);
        mask->setDefaultPixel(0xffffffffu);
        // The grey runs from 40 to 40 + 140 + 45 = 225. It must stay below 256, or the
        // multiplication would carry from one channel into the next.
        for (int y = 6; y < 12; ++y)
            for (int x = 2; x < 10; ++x)
                *mask->pixelPtr(x, y) = 0xff000000u | unsigned(40 + 20 * (x - 2) + 9 * (y - 6)) * 0x010101u;
        middle->setMask(mask);
        middle->setIsMaskSelected(false);
        // Inserted from the bottom up.
        p.insertLayer(background, nullptr);
        p.insertLayer(middle, nullptr);
        p.insertLayer(top, nullptr);
        auto *text = new TextLayer(&p);
        text->document()->setPlainText(QStringLiteral("Ab"));
        text->setPosition(QPointF(3, 2));
        // Draws the text into its surface, which stateOf reads.
        text->update();
        p.insertLayer(text, nullptr);
        // Middle has a mask, a part off the canvas and neighbours on both sides, so merging,
        // reordering and mask commands find something to work on from the first step.
        p.setSelectedLayer(middle);
        // The project is active by now, so its selection is changed under the lock, which lasts to
        // the end of the constructor.
        QMutexLocker locker(&p.projectMutex);
        p.selection->mask()->fillRect(0xffffffffu, StepRect(QRect(4, 3, 12, 9), 1));
        // The two upper rows become half selected, so commands also meet partial coverage.
        p.selection->mask()->fillRect(0xff808080u, StepRect(QRect(4, 3, 12, 2), 1));
        // Painting into the mask directly leaves the cached bounds behind, so they are computed
        // again.
        p.selection->updateBounds();
    }

    Project p{24, 16};
};

// Seeds to run: a fixed set, or the range the environment names.
QList<quint32> seeds()
{
    // "5:3" runs the seeds 5, 6 and 7, and "5" runs seed 5 alone. Text that is no number counts as
    // 0, so a bad count gives no rows.
    const QByteArray range = qgetenv("DAUBRICK_UNDO_SEEDS");
    QList<quint32> list;
    if (!range.isEmpty()) {
        const QList<QByteArray> parts = range.split(':');
        const quint32 first = parts.value(0).toUInt();
        const quint32 count = parts.size() > 1 ? parts.at(1).toUInt() : 1;
        for (quint32 i = 0; i < count; ++i)
            list.append(first + i);
        return list;
    }
    // The seeds 4 and 8 among these run with a limited history.
    for (quint32 seed = 1; seed <= 10; ++seed)
        list.append(seed);
    return list;
}

} // namespace

class TestUndoRandom : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registration has to come first: build() asks the registry which types it knows, and the
        // loop below walks the registered filters.
        FreeImage_Initialise();
        registerCommandTypes();
        registerFilterClasses();
        for (const QString &name : registeredFilterClasses()) {
            // One of each is made only to learn its kind. Point filters are the ones offered to
            // NewAdjustmentLayerCommand.
            Filter *made = createFilter(name);
            if (qobject_cast<PointFilter *>(made))
                adjustments.append(name);
            destroyFilter(made);
        }
        // Sequence::next takes an element without looking at the size, so the list must not be
        // empty.
        QVERIFY(!adjustments.isEmpty());
        inverts = {createFilter(QStringLiteral("InvertFilter")), createFilter(QStringLiteral("InvertSelectionFilter"))};
        // build() uses index 0 for colours and index 1 for the selection, so the order matters.
        QVERIFY(inverts.at(0) && inverts.at(1) && inverts.at(1)->isSelectionFilter());
    }
    void cleanupTestCase()
    {
        deleteAllFilters();
        FreeImage_DeInitialise();
    }

    // Sequences that once came back wrong. The canvas is 6 x 14; "Upper"
    // covers it, but its content is only the red block (1, 10)-(3, 11);
    // "Lower" is a blue block at (2, 11)-(4, 12). Sequences that select the
    // text find a text layer on top.
    void knownSequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        // Undoing the clear cropped the surface; undoing the turn then put
        // back the origin of the uncropped one, moving the content to y 0.
        QTest::newRow("turn over an undone pixel edit")
            << QStringList{"Add Layer Mask", "Flatten", "Rotate Canvas 90 CW", "Clear Selection"};
        // Redoing the merge cropped its margins away, so the resize redone
        // scaled other bounds.
        QTest::newRow("resize after a merge") << QStringList{"Merge Down", "Resize Image"};
        // The second clear's crop cut off the column the first one left
        // transparent, and its colour with it.
        QTest::newRow("crop keeps a transparent colour")
            << QStringList{"Select Column 2", "Clear Selection", "Select Column 1", "Clear Selection"};
        // The stroke grows the surface towards a region above the image and
        // then has no pixels to save; undo must still shrink it.
        QTest::newRow("stroke wholly outside the image")
            << QStringList{"Select Lower", "Paint Above The Image"};
        // Selected pixels beyond the crop were lost.
        QTest::newRow("selection beyond a straightening crop")
            << QStringList{"Select Column 1", "Rotate Layer And Crop"};
        // The new canvas keeps the columns 2 to 5, so the selected column 1 lies wholly outside
        // it.
        QTest::newRow("selection beyond an unclipped resize")
            << QStringList{"Select Column 1", "Resize Canvas Smaller"};
        // Undoing the resize gave the text a copy of its document (the text
        // history then edited nothing) at a whole-pixel move from where it
        // was; redoing it gave a document the history had never seen.
        QTest::newRow("text edited before a resize")
            << QStringList{"Select Text", "Edit Text", "Resize Image", "Edit Text"};
        // A move across x = 0 shifted the drawn text by the whole offset; a
        // redraw puts it one pixel over, where undoing the turn drew it.
        QTest::newRow("text moved across the edge")
            << QStringList{"Select Text", "Resize Image", "Move Layer Left", "Flip Canvas Horizontally"};
        // A layer without a mask took the mask's selection: nothing could be
        // edited on it, and undoing a new mask deselected it.
        QTest::newRow("mask selected before there is one") << QStringList{"Select Mask", "Add Layer Mask"};
        // Scaled to 7/6, the text's x used every bit of a float, and a move
        // there and back rounded it.
        QTest::newRow("text moved after a resize to a fraction")
            << QStringList{"Select Text", "Resize Image Narrower", "Move Layer Left"};
    }
    void knownSequences()
    {
        QFETCH(QStringList, steps);
        Project p(6, 14);
        p.setIsActive(true);
        auto *lower = new BitmapLayer(&p, 3, 2);
        // The top left corner of the blue block; upper covers its first two columns in row 11.
        lower->surface()->setOrigin(2, 11);
        lower->surface()->fill(0xff0000ffu);
        auto *upper = new BitmapLayer(&p, 6, 14);
        upper->surface()->fillRect(0xffff0000u, StepRect(QRect(1, 10, 3, 2), 1));
        p.insertLayer(lower, nullptr);
        p.insertLayer(upper, nullptr);
        TextLayer *text = nullptr;
        // Other sequences run without a text layer, so flattening and merging there deal with the
        // two bitmaps alone.
        if (steps.contains(QStringLiteral("Select Text"))) {
            text = new TextLayer(&p);
            text->document()->setPlainText(QStringLiteral("Ab"));
            text->setPosition(QPointF(1, 1));
            text->update();
            p.insertLayer(text, nullptr);
        }
        // Set explicitly, since the sequences expect to start on this layer whatever was inserted
        // last.
        p.setSelectedLayer(upper);

        // states holds one entry more than kept: states[i] is the project after i recorded steps.
        QList<ProjectState> states{stateOf(p)};
        QStringList kept;
        for (const QString &step : std::as_const(steps)) {
            // Choosing a layer is not a command here, so it adds neither a history entry nor a
            // state, and the walk below does not count it.
            if (step == "Select Lower" || step == "Select Text") {
                p.setSelectedLayer(step == "Select Lower" ? static_cast<Layer *>(lower) : text);
                continue;
            }
            Command *command = nullptr;
            if (step == "Add Layer Mask") {
                command = new CreateLayerMaskCommand;
            } else if (step == "Flatten") {
                command = new FlattenImageCommand;
            } else if (step == "Rotate Canvas 90 CW") {
                command = new Rotate90Command;
            } else if (step == "Flip Canvas Horizontally") {
                command = new FlipHorizontalCommand;
            } else if (step == "Clear Selection") {
                command = new ClearSelectionCommand;
            } else if (step == "Merge Down") {
                command = new MergeDownCommand;
            } else if (step == "Resize Image") {
                // From 6x14 this is a factor of 1.5 both ways.
                command = new ResizeImageCommand(QRect(0, 0, 9, 21), 72);
            } else if (step == "Resize Image Narrower") {
                command = new ResizeImageCommand(QRect(0, 0, 7, 16), 72);
            } else if (step == "Resize Canvas Smaller") {
                command = new ResizeCanvasCommand(QRect(2, 0, 4, 14), false);
            } else if (step.startsWith(QStringLiteral("Select Column"))) {
                // The last character of the step's name is the column. The box covers the rows 10
                // and 11, which are those of the red block.
                const int x = step.back().digitValue();
                command = createCommand(QStringLiteral("SelectBoxCommand"), {{"bound", QRect(x, 10, 1, 2)}});
            } else if (step == "Paint Above The Image") {
                // Covers the rows -3 and -2, so no pixel of it is on the canvas.
                command = new PaintCommand(QRect(2, -3, 2, 2), 1);
            } else if (step == "Rotate Layer And Crop") {
                // Keeps the columns 2 to 5, again leaving column 1 outside.
                command = new RotateLayerCommand(0.2f, QRect(2, 2, 4, 10));
            } else if (step == "Move Layer Left") {
                command = new MoveLayerCommand(QPoint(-5, 0));
            } else if (step == "Select Mask") {
                auto *select = new PropertyCommand(p.selectedLayer(), QStringLiteral("isMaskSelected"));
                select->setValue(true);
                command = select;
            } else if (step == "Edit Text") {
                // text is null unless the sequence has "Select Text", so that step must come with
                // every "Edit Text". As in build(), the letter is typed before the command records
                // it.
                QTextCursor cursor(text->document());
                cursor.insertText(QStringLiteral("x"));
                command = new EditTextCommand(nullptr, text);
            }
            // A step name that matches nothing fails here, where the random test would skip it.
            QVERIFY2(command, qPrintable(step));
            // executeOn returns true for a command that was not kept. Each step must be kept, or
            // the states and the history would no longer line up.
            QVERIFY2(!Command::executeOn(command, &p), qPrintable(step));
            states.append(stateOf(p));
            kept.append(step);
        }
        // Undoing entry i must give the state recorded before it, states[i - 1]; the loop after
        // this expects states[i + 1] for each redo.
        for (qsizetype i = kept.size(); i > 0; --i) {
            p.undo();
            const QString what = QStringLiteral("undo of %1: ").arg(kept.at(i - 1));
            QVERIFY2(stateOf(p) == states.at(i - 1), qPrintable(what + difference(states.at(i - 1), stateOf(p))));
        }
        for (qsizetype i = 0; i < kept.size(); ++i) {
            p.redo();
            const QString what = QStringLiteral("redo of %1: ").arg(kept.at(i));
            QVERIFY2(stateOf(p) == states.at(i + 1), qPrintable(what + difference(states.at(i + 1), stateOf(p))));
        }
    }

    void undoRedoIsExact_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : seeds())
            QTest::addRow("seed %u", seed) << seed;
    }
    void undoRedoIsExact()
    {
        QFETCH(quint32, seed);
        // Some runs drop their oldest entries as they go.
        Fixture fixture(seed % 4 == 0 ? 7 : 0);
        Project &p = fixture.p;
        Sequence sequence(seed);
        // states[i]: the project with i entries of the history applied.
        QList<ProjectState> states{stateOf(p)};
        QStringList log;
        std::unique_ptr<ImageSurfaceBase> result;
        // QFAIL returns from the lambda alone, so runOne and check pass false on and the test body
        // has to return itself. The three texts go into one arg call, which fills them in a single
        // pass, so a percent sign and digit in a step is not taken for a placeholder.
        const auto fail = [&](const QString &what, const ProjectState &expected) {
            const QString message = QStringLiteral("seed %1: %2\n  %3\nsteps:\n  %4")
                                        .arg(seed)
                                        .arg(what, difference(expected, stateOf(p)), log.join(QStringLiteral("\n  ")));
            QFAIL(qPrintable(message));
        };

        // Runs one more command; a refused one must change nothing.
        const auto runOne = [&]() -> bool {
            const Step step = sequence.next(p, adjustments);
            Command *command = build(step, p, inverts, result);
            // Skipped steps are not logged, so the log lists only commands that were really run.
            if (!command)
                return true;
            // What happened to the command is worked out afterwards from these three: the
            // position, the entry that would be undone next, and the oldest entry. They have to be
            // read before it runs.
            int oldIndex = p.undoStack.index();
            const HistoryCommand *oldTop = p.undoStack.commandToUndo();
            const HistoryCommand *oldest = p.undoStack.commands.value(0);
            // True means that the history did not take the command, so it still belongs to the
            // caller.
            if (Command::executeOn(command, &p))
                delete command;
            // The oldest entry goes for good when the history is full;
            // with nothing applied it goes as part of the redo tail.
            if (oldIndex > 0 && oldest && !p.undoStack.commands.contains(oldest)) {
                // Keeps states[i] in step with the history. With a limit of 7 and 7 entries
                // applied, a new command leaves the index at 7; lowering oldIndex to 6 lets the
                // test below still see it as one entry more.
                states.removeFirst();
                --oldIndex;
            }
            const int index = p.undoStack.index();
            const ProjectState now = stateOf(p);
            if (index == oldIndex + 1) {
                log.append(QStringLiteral("%1: %2").arg(index).arg(step.toString()));
                // A new entry ends the redo tail, so the states beyond it go as well. After
                // undoing from 8 to 3, the next command lands at 4: states 0 to 3 stay and the new
                // one becomes number 4.
                states.resize(index);
                states.append(now);
            } else if (index == oldIndex && oldTop && p.undoStack.commandToUndo() == oldTop
                       && (step.type == "MoveLayerCommand" || step.type == "PropertyCommand")
                       && !(now == states.at(index))) {
                // The entry on top has absorbed this step, so its place now stands for the newer
                // state. Only moves and property changes may do this; for another type the same
                // change counts as an error.
                log.append(QStringLiteral("%1 (merged): %2").arg(index).arg(step.toString()));
                states[index] = now;
            } else {
                log.append(QStringLiteral("-: %1").arg(step.toString()));
                // Refused, or without effect: the project must look just as recorded for this
                // place.
                if (!(now == states.at(index))) {
                    fail(QStringLiteral("a command that was not kept changed the project"), states.at(index));
                    return false;
                }
            }
            return true;
        };
        const auto check = [&](const QString &what) -> bool {
            const int index = p.undoStack.index();
            // Logged before comparing, so a failure message ends with the step that caused it.
            log.append(QStringLiteral("%1 -> %2").arg(what).arg(index));
            if (!(stateOf(p) == states.at(index))) {
                fail(QStringLiteral("after %1 to %2").arg(what).arg(index), states.at(index));
                return false;
            }
            return true;
        };

        // A value that is not a number reads as 0, which leaves no commands to run.
        const int length = qEnvironmentVariableIsSet("DAUBRICK_UNDO_STEPS")
                               ? qEnvironmentVariableIntValue("DAUBRICK_UNDO_STEPS")
                               : 24;
        for (int i = 0; i < length; ++i)
            if (!runOne())
                return;
        // First straight back to the oldest entry still held, then straight forward, so that every
        // entry is undone and redone once before the random walk.
        while (p.undoStack.index() > 0) {
            p.undo();
            if (!check(QStringLiteral("undo")))
                return;
        }
        while (p.undoStack.index() < p.undoStack.count()) {
            p.redo();
            if (!check(QStringLiteral("redo")))
                return;
        }
        // 40 rounds for the usual 24 commands.
        for (int i = 0; i < length * 5 / 3; ++i) {
            const int roll = sequence.below(100);
            // Out of 100, 8 rolls run a new command, which also cuts off whatever could be redone,
            // 46 go back and 46 go forward.
            if (roll < 8) {
                if (!runOne())
                    return;
                continue;
            }
            // Half of the steps go through the commands the log replays.
            const bool back = roll < 54;
            // At either end of the history the round is used up without a step.
            if (back ? p.undoStack.index() == 0 : p.undoStack.index() == p.undoStack.count())
                continue;
            // Odd rolls use the registered undo and redo commands, and even ones call the project
            // directly; both must end in the same state.
            if (roll % 2) {
                const QString type = back ? QStringLiteral("UndoCommandCommand") : QStringLiteral("RedoCommandCommand");
                Command *command = createCommand(type, {});
                if (Command::executeOn(command, &p))
                    delete command;
            } else if (back) {
                p.undo();
            } else {
                p.redo();
            }
            if (!check(back ? QStringLiteral("undo") : QStringLiteral("redo")))
                return;
        }
    }

private:
    // Names that initTestCase found to be point filters, from which Sequence::next picks for new
    // adjustment layers.
    QStringList adjustments;
    // For filter results: colours, and the selection.
    QList<Filter *> inverts;
};

// The text layers are laid out and drawn with fonts, which need a GUI application object.
QTEST_MAIN(TestUndoRandom)

} // namespace tst_undorandom

#include "tst_undorandom.moc"
