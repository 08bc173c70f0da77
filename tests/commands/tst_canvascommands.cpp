#include "AdjustmentLayer.h"
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "CanvasCommands.h"
#include "Filter.h"
#include "FilterRegistry.h"
#include "ImageSurface.h"
#include "Project.h"
#include "RotateFlipCanvasCommand.h"
#include "RotateLayerCommand.h"
#include "Selection.h"
#include "SelectionCommands.h"
#include "TextLayer.h"
#include "TransformCommand.h"

#include <QTest>
#include <QTextDocument>
#include <QMap>
#include <cmath>
#include <utility>
#include <memory>

#include <FreeImage.h>

// A point filter with an on-canvas handle that follows the canvas the way
// real handles do: a quarter turn rounds it, an image resize scales it.
class HandleTestFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(QPoint handle READ handle WRITE setHandle NOTIFY handleChanged)
public:
    HandleTestFilter() : PointFilter(QStringLiteral("Handle Test")) {}
    QPoint handle() const { return m_handle; }
    void setHandle(const QPoint &p)
    {
        if (p == m_handle)
            return;
        m_handle = p;
        emit handleChanged();
        emit parameterChanged();
    }
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override
    {
        const StepRect &t = job->tile;
        for (int y = t.y0; y <= t.y1; y += t.step)
            for (int x = t.x0; x <= t.x1; x += t.step)
                *dst->pixelPtr(x, y) = src->pixelAt(x, y);
    }
    void rotateFlip(const QRect &bounds, int code) override
    {
        // Placed like a one-pixel surface: the inverse turn drifts by a
        // pixel when the sides differ in parity.
        const int w = bounds.width();
        const int h = bounds.height();
        const QPoint at = m_handle;
        if (code == 0)
            setHandle(QPoint(h - at.y() - 1 + (w / 2 - h / 2), at.x() + (h / 2 - w / 2)));
        else if (code == 2)
            setHandle(QPoint(at.y() + (w / 2 - h / 2), w - at.x() - 1 + (h / 2 - w / 2)));
    }
    void resizeImage(const QRect &oldCanvas, const QRect &newCanvas) override
    {
        setHandle(QPoint(m_handle.x() * newCanvas.width() / oldCanvas.width(),
                         m_handle.y() * newCanvas.height() / oldCanvas.height()));
    }
signals:
    void handleChanged();

private:
    QPoint m_handle = QPoint(3, 1);
};

namespace {

// Every pixel says where it came from.
unsigned int codeOf(int x, int y, unsigned int tag)
{
    return 0xff000000u | (unsigned(x + 64) & 0xffu) << 16 | (unsigned(y + 64) & 0xffu) << 8 | tag;
}

void paintCoded(ImageSurfaceBase *s, unsigned int tag)
{
    const QRect b = s->bounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x)
            *s->pixelPtr(x, y) = codeOf(x, y, tag);
}

// Mask levels that differ per pixel (grey, opaque).
void paintMask(ImageSurfaceBase *s)
{
    const QRect b = s->bounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x) {
            const unsigned int v = unsigned(40 + 13 * (x - b.left()) + 29 * (y - b.top())) & 0xffu;
            *s->pixelPtr(x, y) = 0xff000000u | v << 16 | v << 8 | v;
        }
}

// What a surface shows over an area, reads beyond it included.
QVector<unsigned int> readArea(const ImageSurfaceBase *s, const QRect &area)
{
    QVector<unsigned int> out;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            out.append(s->pixelAt(x, y));
    return out;
}

struct Shot
{
    QRect bounds;
    QVector<unsigned int> pixels;
    unsigned int defaultPixel = 0;
    static Shot of(const ImageSurfaceBase *s)
    {
        return Shot{s->bounds(), readArea(s, s->bounds()), s->defaultPixel()};
    }
    bool operator==(const Shot &o) const
    {
        return bounds == o.bounds && pixels == o.pixels && defaultPixel == o.defaultPixel;
    }
};

// Runs a command as the main window would; true when the history kept it.
bool run(Project &p, HistoryCommand *command)
{
    if (Command::executeOn(command, &p)) {
        delete command;
        return false;
    }
    return true;
}

void selectBox(Project &p, const QRect &box)
{
    auto *c = new SelectBoxCommand;
    c->bound = box;
    QVERIFY(run(p, c));
}

BitmapLayer *addCodedLayer(Project &p, const QRect &bounds, unsigned int tag, bool withMask)
{
    auto *layer = new BitmapLayer(&p, 0, 0);
    layer->surface()->setBounds(bounds);
    paintCoded(layer->surface(), tag);
    if (withMask) {
        auto *mask = new ImageSurfaceBase(bounds.adjusted(-1, 0, 0, 1));
        mask->setDefaultPixel(0xffffffffu);
        paintMask(mask);
        layer->setMask(mask);
    }
    p.insertLayer(layer, nullptr);
    return layer;
}

FIBITMAP *makeRaw(int w, int h)
{
    FIBITMAP *bitmap = FreeImage_AllocateT(FIT_RGB16, w, h, 48);
    for (int y = 0; bitmap && y < h; ++y) {
        auto *row = reinterpret_cast<FIRGB16 *>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < w; ++x)
            row[x] = FIRGB16{WORD(1000 * x), WORD(1000 * y), 7};
    }
    return bitmap;
}

QByteArray rawBytes(FIBITMAP *bitmap)
{
    QByteArray out;
    const int h = int(FreeImage_GetHeight(bitmap));
    const int rowBytes = int(FreeImage_GetWidth(bitmap)) * 6;
    for (int y = 0; y < h; ++y)
        out.append(reinterpret_cast<const char *>(FreeImage_GetScanLine(bitmap, y)), rowBytes);
    return out;
}

// Where a canvas turn or flip of a W x H canvas sends pixel (x, y).
QPoint turned(int code, int w, int h, int x, int y)
{
    switch (code) {
    case 0: return QPoint(h - 1 - y, x);
    case 1: return QPoint(w - 1 - x, h - 1 - y);
    case 2: return QPoint(y, w - 1 - x);
    case 3: return QPoint(w - 1 - x, y);
    default: return QPoint(x, h - 1 - y);
    }
}

RotateFlipCanvasCommand *makeTurn(int code, bool allLayers)
{
    switch (code) {
    case 0: return new Rotate90Command(allLayers);
    case 1: return new Rotate180Command(allLayers);
    case 2: return new Rotate270Command(allLayers);
    case 3: return new FlipHorizontalCommand(allLayers);
    default: return new FlipVerticalCommand(allLayers);
    }
}

} // namespace

class TestCanvasCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FreeImage_Initialise();
        registerFilterClass(QStringLiteral("HandleTestFilter"), [] { return static_cast<Filter *>(new HandleTestFilter); });
    }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    void names()
    {
        QCOMPARE(Rotate90Command(true).name(), QStringLiteral("Rotate Canvas 90 CW"));
        QCOMPARE(Rotate270Command(false).name(), QStringLiteral("Rotate Layer 90 CCW"));
        QCOMPARE(FlipVerticalCommand(false).name(), QStringLiteral("Flip Layer Vertically"));
        QCOMPARE(ResizeCanvasCommand().name(), QStringLiteral("Resize Canvas"));
        QCOMPARE(ResizeCanvasCommand(QRect(0, 0, 2, 2), true).name(), QStringLiteral("Crop Canvas"));
        QCOMPARE(ResizeImageCommand(QRect(0, 0, 2, 2), 96).name(), QStringLiteral("Resize Image"));
        QCOMPARE(TransformCommand().name(), QStringLiteral("Transform"));
        QCOMPARE(RotateFlipSelectionCommand().name(), QStringLiteral("Transform Selection"));
        QCOMPARE(RotateLayerCommand().name(), QStringLiteral("Rotate Layer"));
        QVERIFY(RotateLayerCommand(0.5f, QRect(1, 1, 2, 2)).autoCrop);
    }

    // The whole canvas with an offset, masked layer and a selection; every
    // pixel must land where the turn sends it and come back on undo.
    void turnCanvas_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QSize>("canvas");
        const QSize sizes[] = {QSize(3, 2), QSize(5, 4), QSize(4, 7), QSize(3, 3)};
        for (const QSize &s : sizes)
            for (int code = 0; code < 5; ++code)
                QTest::addRow("code %d, %dx%d", code, s.width(), s.height()) << code << s;
    }
    void turnCanvas()
    {
        QFETCH(int, code);
        QFETCH(QSize, canvas);
        const int w = canvas.width();
        const int h = canvas.height();
        Project p(w, h);
        p.setIsActive(true);
        BitmapLayer *back = addCodedLayer(p, QRect(0, 0, w, h), 1, false);
        // Reaches beyond the canvas on the left and top.
        auto *raw = new CameraRawLayer(&p, makeRaw(2, 1));
        p.insertLayer(raw, nullptr);
        raw->translate(QPoint(1, 0));
        const QByteArray rawBefore = rawBytes(raw->rawBitmap());
        BitmapLayer *top = addCodedLayer(p, QRect(-1, -1, w - 1, h), 2, true);
        selectBox(p, QRect(0, 0, 2, 1));
        const Shot backBefore = Shot::of(back->surface());
        const Shot topBefore = Shot::of(top->surface());
        const Shot maskBefore = Shot::of(top->mask());
        const Shot selectionBefore = Shot::of(p.selection->mask());

        QVERIFY(run(p, makeTurn(code, true)));
        const bool quarter = code == 0 || code == 2;
        QCOMPARE(QSize(p.width, p.height), quarter ? canvas.transposed() : canvas);
        auto follows = [&](const Shot &before, const ImageSurfaceBase *after) {
            for (int y = before.bounds.top(); y <= before.bounds.bottom(); ++y)
                for (int x = before.bounds.left(); x <= before.bounds.right(); ++x) {
                    const QPoint to = turned(code, w, h, x, y);
                    const qsizetype i = qsizetype(y - before.bounds.top()) * before.bounds.width()
                                        + (x - before.bounds.left());
                    if (after->pixelAt(to.x(), to.y()) != before.pixels.at(i))
                        return false;
                }
            return true;
        };
        QVERIFY(follows(backBefore, back->surface()));
        QVERIFY(follows(topBefore, top->surface()));
        QVERIFY(follows(maskBefore, top->mask()));
        QVERIFY(follows(selectionBefore, p.selection->mask()));
        // The raw image's corner pixels land where the turn sends them.
        const QPoint rawFirst = turned(code, w, h, 1, 0);
        const QPoint rawLast = turned(code, w, h, 2, 0);
        QCOMPARE(raw->bounds(), QRect(QPoint(qMin(rawFirst.x(), rawLast.x()), qMin(rawFirst.y(), rawLast.y())),
                                      QPoint(qMax(rawFirst.x(), rawLast.x()), qMax(rawFirst.y(), rawLast.y()))));
        QCOMPARE(p.selection->mask()->bounds(), QRect(0, 0, p.width, p.height));
        QCOMPARE(p.selection->bounds(), p.selection->computeBounds());
        QVERIFY(!p.selection->isClear());
        const Shot topTurned = Shot::of(top->surface());

        p.undo();
        QCOMPARE(QSize(p.width, p.height), canvas);
        QVERIFY(Shot::of(back->surface()) == backBefore);
        QVERIFY(Shot::of(top->surface()) == topBefore);
        QVERIFY(Shot::of(top->mask()) == maskBefore);
        QVERIFY(Shot::of(p.selection->mask()) == selectionBefore);
        QCOMPARE(p.selection->bounds(), QRect(0, 0, 2, 1));
        QCOMPARE(raw->bounds(), QRect(1, 0, 2, 1));
        QCOMPARE(rawBytes(raw->rawBitmap()), rawBefore);

        p.redo();
        QVERIFY(Shot::of(top->surface()) == topTurned);
    }

    // Only the selected layer turns, within the canvas; undo puts every part
    // back where it was even where the inverse turn would land a pixel off.
    void turnLayerRoundTrip_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QSize>("canvas");
        const QSize sizes[] = {QSize(5, 4), QSize(3, 2), QSize(6, 4)};
        for (const QSize &s : sizes)
            for (int code = 0; code < 5; ++code)
                QTest::addRow("code %d, %dx%d", code, s.width(), s.height()) << code << s;
    }
    void turnLayerRoundTrip()
    {
        QFETCH(int, code);
        QFETCH(QSize, canvas);
        Project p(canvas.width(), canvas.height());
        p.setIsActive(true);
        BitmapLayer *other = addCodedLayer(p, QRect(0, 0, canvas.width(), canvas.height()), 1, false);
        BitmapLayer *layer = addCodedLayer(p, QRect(1, 0, 2, 3), 2, true);
        const Shot otherBefore = Shot::of(other->surface());
        const Shot before = Shot::of(layer->surface());
        const Shot maskBefore = Shot::of(layer->mask());

        QVERIFY(run(p, makeTurn(code, false)));
        QCOMPARE(QSize(p.width, p.height), canvas);
        QVERIFY(Shot::of(other->surface()) == otherBefore);
        QVERIFY(!(Shot::of(layer->surface()) == before));
        const Shot after = Shot::of(layer->surface());

        for (int i = 0; i < 2; ++i) {
            p.undo();
            QVERIFY(Shot::of(layer->surface()) == before);
            QVERIFY(Shot::of(layer->mask()) == maskBefore);
            p.redo();
            QVERIFY(Shot::of(layer->surface()) == after);
        }
    }

    void turnLayerRestoresRawPositionAndHandles()
    {
        Project p(5, 4);
        p.setIsActive(true);
        auto *raw = new CameraRawLayer(&p, makeRaw(3, 2));
        p.insertLayer(raw, nullptr);
        raw->translate(QPoint(1, 1));
        auto *filter = qobject_cast<HandleTestFilter *>(createFilter(QStringLiteral("HandleTestFilter")));
        QVERIFY(filter);
        auto *adjustment = new AdjustmentLayer(&p, filter);
        p.insertLayer(adjustment, nullptr);

        p.setSelectedLayer(raw);
        const QRect rawBefore = raw->bounds();
        const QByteArray pixelsBefore = rawBytes(raw->rawBitmap());
        QVERIFY(run(p, new Rotate90Command(false)));
        QCOMPARE(raw->rawSize(), QSize(2, 3));
        p.undo();
        QCOMPARE(raw->bounds(), rawBefore);
        QCOMPARE(rawBytes(raw->rawBitmap()), pixelsBefore);

        p.setSelectedLayer(adjustment);
        QVERIFY(run(p, new Rotate270Command(false)));
        QVERIFY(filter->handle() != QPoint(3, 1));
        p.undo();
        QCOMPARE(filter->handle(), QPoint(3, 1));
    }

    void turnLayerWithoutSelectedLayerFails()
    {
        Project p(4, 4);
        auto *command = new FlipHorizontalCommand(false);
        QVERIFY(!run(p, command));
        QCOMPARE(p.undoStack.count(), 0);
    }

    void resizeCanvas_data()
    {
        QTest::addColumn<QRect>("bound");
        QTest::addColumn<bool>("clip");
        QTest::newRow("crop") << QRect(1, 1, 3, 2) << true;
        QTest::newRow("shrink unclipped") << QRect(1, 1, 3, 2) << false;
        QTest::newRow("grow") << QRect(-2, -1, 8, 7) << false;
        QTest::newRow("grow clipped") << QRect(-2, -1, 8, 7) << true;
        QTest::newRow("shifted crop") << QRect(2, -1, 4, 4) << true;
    }
    void resizeCanvas()
    {
        QFETCH(QRect, bound);
        QFETCH(bool, clip);
        Project p(5, 4);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(-1, 0, 6, 5), 3, true);
        selectBox(p, QRect(0, 0, 5, 4));
        const Shot before = Shot::of(layer->surface());
        const Shot maskBefore = Shot::of(layer->mask());
        const Shot selectionBefore = Shot::of(p.selection->mask());

        // Built the way the command registry builds it.
        auto *command = new ResizeCanvasCommand;
        command->setProperty("bound", bound);
        command->setProperty("clip", clip);
        command->setProperty("name", QStringLiteral("Crop Canvas"));
        QVERIFY(run(p, command));
        QCOMPARE(command->name(), QStringLiteral("Crop Canvas"));
        QCOMPARE(QSize(p.width, p.height), bound.size());
        // Every kept pixel moved by the bound's corner.
        const QRect kept = clip ? before.bounds & bound : before.bounds;
        for (int y = kept.top(); y <= kept.bottom(); ++y)
            for (int x = kept.left(); x <= kept.right(); ++x)
                QCOMPARE(layer->surface()->pixelAt(x - bound.left(), y - bound.top()), codeOf(x, y, 3));
        if (clip)
            QVERIFY(bound.translated(-bound.topLeft()).contains(layer->surface()->bounds()));
        QCOMPARE(p.selection->bounds(), (QRect(0, 0, 5, 4) & bound).translated(-bound.topLeft()));
        const Shot resized = Shot::of(layer->surface());

        p.undo();
        QCOMPARE(QSize(p.width, p.height), QSize(5, 4));
        QCOMPARE(readArea(layer->surface(), before.bounds), before.pixels);
        QCOMPARE(readArea(layer->mask(), maskBefore.bounds), maskBefore.pixels);
        if (clip || bound.contains(QRect(0, 0, 5, 4))) {
            QVERIFY(Shot::of(p.selection->mask()) == selectionBefore);
            QCOMPARE(p.selection->bounds(), QRect(0, 0, 5, 4));
        } else {
            // Unclipped: no copy, so the selection comes back cut.
            QCOMPARE(p.selection->bounds(), bound);
        }
        p.redo();
        QVERIFY(Shot::of(layer->surface()) == resized);
    }

    // Without clip nothing can be lost, so nothing is copied.
    void unclippedResizeKeepsNoCopies()
    {
        Project p(5, 4);
        addCodedLayer(p, QRect(0, 0, 5, 4), 1, true);
        auto *command = new ResizeCanvasCommand(QRect(1, 1, 2, 2), false);
        QVERIFY(run(p, command));
        QVERIFY(!command->selectionBackup);
        QCOMPARE(command->backups.size(), 1);
        QVERIFY(!command->backups.at(0).pixels && !command->backups.at(0).mask);
    }

    // A crop keeps a copy of each text layer's document and position.
    void cropRestoresText()
    {
        Project p(20, 10);
        p.setIsActive(true);
        auto *text = new TextLayer(&p);
        p.insertLayer(text, nullptr);
        text->setPosition(QPointF(12, 3));
        text->document()->setPlainText(QStringLiteral("Hi"));
        text->update();
        QVERIFY(run(p, new ResizeCanvasCommand(QRect(2, 1, 10, 8), true)));
        QCOMPARE(text->position(), QPointF(10, 2));
        text->document()->setPlainText(QStringLiteral("changed behind the history's back"));
        p.undo();
        QCOMPARE(text->position(), QPointF(12, 3));
        QCOMPARE(text->document()->toPlainText(), QStringLiteral("Hi"));
        p.redo();
        p.undo();
        QCOMPARE(text->document()->toPlainText(), QStringLiteral("Hi"));
    }

    void resizeCanvasEmptyBoundFails_data()
    {
        QTest::addColumn<QRect>("bound");
        QTest::newRow("never set") << QRect();
        QTest::newRow("no width") << QRect(1, 1, 0, 3);
        QTest::newRow("inverted") << QRect(QPoint(3, 3), QPoint(1, 1));
    }
    void resizeCanvasEmptyBoundFails()
    {
        QFETCH(QRect, bound);
        Project p(5, 4);
        addCodedLayer(p, QRect(0, 0, 5, 4), 1, false);
        auto *command = new ResizeCanvasCommand;
        command->setProperty("bound", bound);
        command->setProperty("clip", true);
        QVERIFY(!run(p, command));
        QCOMPARE(p.undoStack.count(), 0);
        QCOMPARE(QSize(p.width, p.height), QSize(5, 4));
    }

    void resizeImageUndoIsExact()
    {
        Project p(4, 3);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 4, 3), 5, true);
        auto *raw = new CameraRawLayer(&p, makeRaw(4, 3));
        p.insertLayer(raw, nullptr);
        auto *filter = qobject_cast<HandleTestFilter *>(createFilter(QStringLiteral("HandleTestFilter")));
        p.insertLayer(new AdjustmentLayer(&p, filter), nullptr);
        selectBox(p, QRect(1, 1, 2, 1));
        const Shot before = Shot::of(layer->surface());
        const Shot maskBefore = Shot::of(layer->mask());
        const QByteArray rawBefore = rawBytes(raw->rawBitmap());
        const Shot selectionBefore = Shot::of(p.selection->mask());

        QVERIFY(run(p, new ResizeImageCommand(QRect(0, 0, 7, 5), 144)));
        QCOMPARE(QSize(p.width, p.height), QSize(7, 5));
        QCOMPARE(p.dpi, 144);
        QCOMPARE(filter->handle(), QPoint(5, 1));
        QVERIFY(p.selection->isClear());

        p.undo();
        QCOMPARE(QSize(p.width, p.height), QSize(4, 3));
        QCOMPARE(p.dpi, 72);
        QVERIFY(Shot::of(layer->surface()) == before);
        QVERIFY(Shot::of(layer->mask()) == maskBefore);
        QCOMPARE(raw->bounds(), QRect(0, 0, 4, 3));
        QCOMPARE(rawBytes(raw->rawBitmap()), rawBefore);
        QCOMPARE(filter->handle(), QPoint(3, 1));
        QVERIFY(Shot::of(p.selection->mask()) == selectionBefore);
        QCOMPARE(p.selection->bounds(), QRect(1, 1, 2, 1));

        p.redo();
        QCOMPARE(QSize(p.width, p.height), QSize(7, 5));
        QCOMPARE(layer->surface()->size(), QSize(7, 5));
    }

    // Quarter turns and flips of the selected pixels: every selected pixel
    // lands on a whole pixel, the uncovered source is cut out, and the
    // selection follows.
    void rotateFlipSelection_data()
    {
        QTest::addColumn<QRect>("box");
        QTest::addColumn<bool>("rotate90");
        QTest::addColumn<bool>("flipX");
        QTest::addColumn<bool>("flipY");
        const QRect boxes[] = {QRect(1, 1, 3, 2), QRect(0, 0, 10, 5), QRect(2, 1, 4, 3)};
        for (const QRect &b : boxes) {
            const QString at = QStringLiteral("%1x%2").arg(b.width()).arg(b.height());
            QTest::newRow(qPrintable(at + " 90 CW")) << b << true << false << false;
            QTest::newRow(qPrintable(at + " 180")) << b << false << true << true;
            QTest::newRow(qPrintable(at + " 90 CCW")) << b << true << true << true;
            QTest::newRow(qPrintable(at + " flip h")) << b << false << true << false;
            QTest::newRow(qPrintable(at + " flip v")) << b << false << false << true;
        }
    }
    void rotateFlipSelection()
    {
        QFETCH(QRect, box);
        QFETCH(bool, rotate90);
        QFETCH(bool, flipX);
        QFETCH(bool, flipY);
        Project p(10, 8);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 10, 8), 4, false);
        selectBox(p, box);
        const Shot before = Shot::of(layer->surface());
        const Shot selectionBefore = Shot::of(p.selection->mask());

        QVERIFY(run(p, new RotateFlipSelectionCommand(rotate90, flipX, flipY)));
        // Where each selected pixel goes, in whole pixels.
        const int x0 = box.left(), x1 = box.right(), y0 = box.top(), y1 = box.bottom();
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        auto destination = [&](int x, int y) {
            if (flipX)
                x = x0 + x1 - x;
            if (flipY)
                y = y0 + y1 - y;
            if (rotate90)
                return QPoint(cx + cy - y - 1, cy - cx + x);
            return QPoint(x, y);
        };
        QMap<std::pair<int, int>, unsigned int> moved;
        auto key = [](const QPoint &q) { return std::make_pair(q.x(), q.y()); };
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                moved.insert(key(destination(x, y)), codeOf(x, y, 4));
        const QRect canvas(0, 0, 10, 8);
        for (int y = -3; y < 12; ++y)
            for (int x = -3; x < 13; ++x) {
                const QPoint at(x, y);
                const unsigned int pixel = layer->surface()->pixelAt(x, y);
                if (moved.contains(key(at)))
                    QCOMPARE(pixel, moved.value(key(at)));
                else if (canvas.contains(at) && !box.contains(at))
                    QCOMPARE(pixel, codeOf(x, y, 4));
                else
                    QCOMPARE(pixel >> 24, 0u); // cut out (its colour may stay)
                if (canvas.contains(at))
                    QCOMPARE(p.selection->mask()->pixelAt(x, y) & 0xffu, moved.contains(key(at)) ? 255u : 0u);
            }
        QCOMPARE(p.selection->bounds(), p.selection->computeBounds());
        const Shot after = Shot::of(layer->surface());

        p.undo();
        QCOMPARE(readArea(layer->surface(), before.bounds), before.pixels);
        QVERIFY(Shot::of(p.selection->mask()) == selectionBefore);
        QCOMPARE(p.selection->bounds(), box);
        p.redo();
        QCOMPARE(readArea(layer->surface(), after.bounds), after.pixels);
        QCOMPARE(p.selection->bounds(), p.selection->computeBounds());
    }

    void quarterTurnOfSelectionTurnsAboutTruncatedMiddle()
    {
        Project p(12, 12);
        p.setIsActive(true);
        addCodedLayer(p, QRect(0, 0, 12, 12), 4, false);
        selectBox(p, QRect(0, 0, 10, 5));
        auto *command = new RotateFlipSelectionCommand(true, false, false);
        QVERIFY(run(p, command));
        // About (4, 2): x from 1 to 6, y from -2 to 8.
        const float expected[4][2] = {{6, -2}, {6, 8}, {1, 8}, {1, -2}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(command->corners[i][0], expected[i][0]);
            QCOMPARE(command->corners[i][1], expected[i][1]);
        }
        QCOMPARE(p.selection->bounds(), QRect(QPoint(1, 0), QPoint(5, 7)));
    }

    // Whole layer without a selection: a pure shift moves every pixel.
    void transformWholeLayer()
    {
        Project p(6, 5);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 4, 3), 6, false);
        const Shot before = Shot::of(layer->surface());
        auto *command = new TransformCommand;
        command->setProperty("corners", QVariantList{QPointF(2, 1), QPointF(6, 1), QPointF(6, 4), QPointF(2, 4)});
        QVERIFY(run(p, command));
        QCOMPARE(command->dirtyRegion, QRect(0, 0, 6, 4));
        QCOMPARE(layer->surface()->bounds(), QRect(2, 1, 4, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(layer->surface()->pixelAt(x + 2, y + 1), codeOf(x, y, 6));
        QCOMPARE(layer->surface()->pixelAt(0, 0), 0u);
        QVERIFY(p.selection->isClear());
        p.undo();
        QCOMPARE(readArea(layer->surface(), before.bounds), before.pixels);
        QCOMPARE(layer->surface()->pixelAt(5, 3), 0u);
    }

    // Halves go up, toward positive infinity, for position and size alike.
    void wholePixelRounding_data()
    {
        QTest::addColumn<QRectF>("in");
        QTest::addColumn<QRect>("out");
        QTest::newRow("halves") << QRectF(2.5, -2.5, 3.5, 1.5) << QRect(3, -2, 4, 2);
        QTest::newRow("below halves") << QRectF(-2.51, 0.49, 2.49, 0.5) << QRect(-3, 0, 2, 1);
        QTest::newRow("whole") << QRectF(-4, 7, 10, 3) << QRect(-4, 7, 10, 3);
    }
    void wholePixelRounding()
    {
        QFETCH(QRectF, in);
        QFETCH(QRect, out);
        QCOMPARE(wholePixelRect(in), out);
    }

    // Selected pixels moved onto an overlapping place: the cut comes before
    // the paste, and the selection becomes the moved pixels.
    void transformSelection()
    {
        Project p(6, 5);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 6, 5), 8, false);
        selectBox(p, QRect(1, 1, 3, 2));
        const Shot before = Shot::of(layer->surface());
        const Shot selectionBefore = Shot::of(p.selection->mask());
        auto *command = new TransformCommand;
        command->setName(QStringLiteral("Move Selection"));
        command->setProperty("corners", QVariantList{QPointF(2, 2), QPointF(5, 2), QPointF(5, 4), QPointF(2, 4)});
        QVERIFY(run(p, command));
        QCOMPARE(command->dirtyRegion, QRect(1, 1, 4, 3));
        const QRect moved(2, 2, 3, 2);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const unsigned int pixel = layer->surface()->pixelAt(x, y);
                if (moved.contains(x, y))
                    QCOMPARE(pixel, codeOf(x - 1, y - 1, 8));
                else if (QRect(1, 1, 3, 2).contains(x, y))
                    QCOMPARE(pixel >> 24, 0u);
                else
                    QCOMPARE(pixel, codeOf(x, y, 8));
                QCOMPARE(p.selection->mask()->pixelAt(x, y) & 0xffu, moved.contains(x, y) ? 255u : 0u);
            }
        QCOMPARE(p.selection->bounds(), moved);
        p.undo();
        QVERIFY(Shot::of(layer->surface()) == before);
        QVERIFY(Shot::of(p.selection->mask()) == selectionBefore);
        QCOMPARE(p.selection->bounds(), QRect(1, 1, 3, 2));
        p.redo();
        QCOMPARE(layer->surface()->pixelAt(4, 3), codeOf(3, 2, 8));
        QCOMPARE(p.selection->bounds(), moved);
    }

    void cornersProperty()
    {
        TransformCommand command;
        const QVariantList corners{QPointF(1.5, 2), QPointF(7, 2), QPointF(7, 9.25), QPoint(1, 9)};
        command.setProperty("corners", corners);
        const QVariantList back = command.property("corners").toList();
        QCOMPARE(back.size(), 4);
        QCOMPARE(back.at(0).toPointF(), QPointF(1.5, 2));
        QCOMPARE(back.at(2).toPointF(), QPointF(7, 9.25));
        QCOMPARE(back.at(3).toPointF(), QPointF(1, 9));
    }

    // Corners never given, given short, collapsed or absurd, and layers
    // without an editable surface: refused before anything changes.
    void transformRefuses_data()
    {
        QTest::addColumn<QVariant>("corners");
        QTest::addColumn<bool>("adjustmentSelected");
        QTest::newRow("never set") << QVariant() << false;
        QTest::newRow("three points") << QVariant(QVariantList{QPointF(0, 0), QPointF(4, 0), QPointF(4, 4)}) << false;
        QTest::newRow("on a line")
            << QVariant(QVariantList{QPointF(0, 0), QPointF(2, 0), QPointF(4, 0), QPointF(6, 0)}) << false;
        QTest::newRow("far away")
            << QVariant(QVariantList{QPointF(0, 0), QPointF(1e12, 0), QPointF(1e12, 5), QPointF(0, 5)}) << false;
        // A destination of 60000 x 60000 pixels cannot be held.
        QTest::newRow("no memory")
            << QVariant(QVariantList{QPointF(0, 0), QPointF(60000, 0), QPointF(60000, 60000), QPointF(0, 60000)})
            << false;
        QTest::newRow("no surface")
            << QVariant(QVariantList{QPointF(0, 0), QPointF(4, 0), QPointF(4, 4), QPointF(0, 4)}) << true;
    }
    void transformRefuses()
    {
        QFETCH(QVariant, corners);
        QFETCH(bool, adjustmentSelected);
        Project p(6, 5);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 4, 3), 6, false);
        if (adjustmentSelected)
            p.insertLayer(new AdjustmentLayer(&p, qobject_cast<PointFilter *>(
                                                      createFilter(QStringLiteral("HandleTestFilter")))),
                          nullptr);
        const Shot before = Shot::of(layer->surface());
        auto *command = new TransformCommand;
        if (corners.isValid())
            command->setProperty("corners", corners);
        QVERIFY(!run(p, command));
        QCOMPARE(p.undoStack.count(), 0);
        QVERIFY(Shot::of(layer->surface()) == before);
    }

    void rotateFlipSelectionNeedsSelection()
    {
        Project p(6, 5);
        addCodedLayer(p, QRect(0, 0, 6, 5), 1, false);
        QVERIFY(!run(p, new RotateFlipSelectionCommand(true, false, false)));
        QCOMPARE(p.undoStack.count(), 0);
    }

    // A layer reaching beyond the canvas, and a mask whose default pixel
    // shows the layer: undo gives back both exactly, outside the canvas too.
    void rotateLayer_data()
    {
        QTest::addColumn<bool>("editMask");
        QTest::addColumn<float>("angle");
        QTest::newRow("pixels") << false << 0.3f;
        QTest::newRow("pixels, a quarter turn") << false << float(M_PI / 2);
        QTest::newRow("mask") << true << -0.4f;
    }
    void rotateLayer()
    {
        QFETCH(bool, editMask);
        QFETCH(float, angle);
        Project p(8, 6);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(-2, 1, 9, 4), 7, true);
        layer->setIsMaskSelected(editMask);
        ImageSurfaceBase *edited = editMask ? layer->mask() : layer->surface();
        const Shot before = Shot::of(edited);
        const Shot otherBefore = Shot::of(editMask ? layer->surface() : layer->mask());

        auto *command = new RotateLayerCommand(angle);
        QVERIFY(run(p, command));
        QVERIFY(QRect(0, 0, 8, 6).contains(edited->bounds()));
        QVERIFY(!(Shot::of(edited) == before));
        QVERIFY(Shot::of(editMask ? layer->surface() : layer->mask()) == otherBefore);
        const Shot after = Shot::of(edited);
        for (int i = 0; i < 2; ++i) {
            p.undo();
            QVERIFY(Shot::of(edited) == before);
            p.redo();
            QVERIFY(Shot::of(edited) == after);
        }
    }

    void rotateLayerWithCrop()
    {
        Project p(8, 6);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 8, 6), 7, false);
        const Shot before = Shot::of(layer->surface());
        QVERIFY(run(p, new RotateLayerCommand(0.2f, QRect(1, 1, 6, 4))));
        QCOMPARE(QSize(p.width, p.height), QSize(6, 4));
        p.undo();
        QCOMPARE(QSize(p.width, p.height), QSize(8, 6));
        QVERIFY(Shot::of(layer->surface()) == before);
    }

    // Redone twice and undone, with the rotated image given away each time:
    // the leak checker sees any rotated bitmap left behind.
    void rotateRawLayer()
    {
        Project p(8, 6);
        p.setIsActive(true);
        auto *raw = new CameraRawLayer(&p, makeRaw(6, 4));
        p.insertLayer(raw, nullptr);
        raw->translate(QPoint(1, 1));
        const QByteArray before = rawBytes(raw->rawBitmap());
        QVERIFY(run(p, new RotateLayerCommand(0.25f)));
        const QSize turnedSize = raw->rawSize();
        QVERIFY(turnedSize.width() > 6 && turnedSize.height() > 4);
        // Centred on the old bounds.
        QCOMPARE(raw->bounds().left(), int(1 + (6 - turnedSize.width()) * 0.5));
        QCOMPARE(raw->bounds().top(), int(1 + (4 - turnedSize.height()) * 0.5));
        for (int i = 0; i < 2; ++i) {
            p.undo();
            QCOMPARE(raw->bounds(), QRect(1, 1, 6, 4));
            QCOMPARE(rawBytes(raw->rawBitmap()), before);
            p.redo();
            QCOMPARE(raw->rawSize(), turnedSize);
        }
    }

    void rotateLayerRefusesOtherKinds()
    {
        Project p(6, 5);
        p.insertLayer(new AdjustmentLayer(&p, qobject_cast<PointFilter *>(
                                                  createFilter(QStringLiteral("HandleTestFilter")))),
                      nullptr);
        QVERIFY(!run(p, new RotateLayerCommand(0.3f)));
        Project q(6, 5);
        QVERIFY(!run(q, new RotateLayerCommand(0.3f)));
    }
};

QTEST_MAIN(TestCanvasCommands)
#include "tst_canvascommands.moc"
