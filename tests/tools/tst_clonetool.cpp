#include "BrushScene.h"
#include "CloneTool.h"
#include "Paint16Surface.h"

#include <QMutexLocker>
#include <QTest>
#include "TestMain.h"

#include <optional>

namespace tst_clonetool {

using namespace brushscene;

namespace {

// Every pixel tells where it came from.
unsigned int coded(int x, int y, unsigned int alpha = 0xffu)
{
    return alpha << 24 | (unsigned(x) & 0xffu) << 16 | (unsigned(y) & 0xffu) << 8 | (unsigned(x * 7 + y * 13) & 0xffu);
}

void paintCoded(ImageSurfaceBase *s, unsigned int alpha = 0xffu)
{
    for (int y = 0; y < s->height(); ++y)
        for (int x = 0; x < s->width(); ++x)
            *s->pixelPtr(x, y) = coded(x, y, alpha);
}

// A hard clone brush on a coded layer.
struct CloneScene {
    explicit CloneScene(int width = 128, int height = 128, unsigned int alpha = 0xffu)
        : scene(&tool, 0, width, height)
    {
        tool.brushSettings()->setSize(16.0f);
        tool.brushSettings()->setHardness(1.0f);
        paintCoded(scene.layer->surface(), alpha);
    }
    // A click with the tool in picking mode.
    void pick(QPoint at)
    {
        tool.selectSamplePoint();
        scene.canvas.onMousePressed(at.x(), at.y(), Qt::LeftButton);
        scene.canvas.onMouseReleased(at.x(), at.y(), Qt::LeftButton);
    }

    CloneTool tool;
    Scene scene;
};

} // namespace

class TestCloneTool : public QObject {
    Q_OBJECT
private slots:
    void pickAndOffsets_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QPoint>("second");
        QTest::addColumn<QPoint>("secondOffset");
        QTest::newRow("offset kept") << false << QPoint(90, 60) << QPoint(-40, -40);
        QTest::newRow("sample point kept") << true << QPoint(90, 60) << QPoint(-70, -30);
    }

    void pickAndOffsets()
    {
        QFETCH(bool, keep);
        QFETCH(QPoint, second);
        QFETCH(QPoint, secondOffset);
        CloneScene c;
        Scene &s = c.scene;
        c.tool.setKeepSamplePoint(keep);
        const QImage before = s.pixels();

        // Without a source nothing is painted.
        s.stroke(line(QPointF(60, 70), QPointF(100, 70)), 1.0f);
        QCOMPARE(s.window.tip, QStringLiteral("Alt left click to set the clone source"));
        QCOMPARE(s.history(), 0);

        // Choosing the tool starts picking; a click outside the image is
        // ignored.
        c.tool.onSelected(s.project);
        QVERIFY(c.tool.isPicking());
        QCOMPARE(c.tool.cursorIndex, 2);
        QCOMPARE(s.window.tip, QStringLiteral("Left click to set the clone source"));
        s.canvas.onMousePressed(-5, 10, Qt::LeftButton);
        QVERIFY(c.tool.isPicking());
        s.canvas.onMousePressed(20, 30, Qt::LeftButton);
        s.canvas.onMouseReleased(20, 30, Qt::LeftButton);
        QVERIFY(!c.tool.isPicking());
        QVERIFY(!c.tool.isAligned());
        QCOMPARE(c.tool.cursorIndex, 0);
        QCOMPARE(c.tool.samplePosition(), QPoint(20, 30));
        QCOMPARE(s.project->cloneSourceLayer(), s.layer);
        QCOMPARE(s.history(), 0);

        s.stroke(line(QPointF(60, 70), QPointF(100, 70)), 1.0f);
        s.commit();
        QCOMPARE(c.tool.offset(), QPoint(-40, -40));
        QCOMPARE(c.tool.isAligned(), !keep);
        QCOMPARE(s.history(), 1);
        // The inside of the stroke is the source, exactly.
        const QImage first = s.pixels();
        for (int x = 62; x <= 98; x += 4)
            QCOMPARE(first.pixel(x, 70), coded(x - 40, 30));

        s.stroke(line(QPointF(second), QPointF(second) + QPointF(20, 0)), 1.0f);
        s.commit();
        QCOMPARE(c.tool.offset(), secondOffset);
        QCOMPARE(s.history(), 2);
        const QImage both = s.pixels();
        QCOMPARE(both.pixel(second.x() + 10, second.y()),
                 coded(second.x() + 10 + secondOffset.x(), second.y() + secondOffset.y()));

        // Alt picks for as long as it is held.
        press(&c.tool, &s.canvas, s.project, Qt::Key_Alt);
        QVERIFY(c.tool.isPicking());
        QCOMPARE(c.tool.cursorIndex, 2);
        press(&c.tool, &s.canvas, s.project, Qt::Key_Alt, true);
        QVERIFY(!c.tool.isPicking());

        s.project->undo();
        QCOMPARE(s.pixels(), first);
        s.project->undo();
        QCOMPARE(s.pixels(), before);
    }

    // The preview lays the source colours over the layer without touching
    // the stroke buffer, so any number of recomposites show the same, and
    // the commit lays down what the preview showed.
    void previewLeavesTheStrokeAlone()
    {
        CloneScene c(128, 128, 0x80u);
        Scene &s = c.scene;
        c.pick(QPoint(30, 40));
        s.pen.pressure = 1.0f;
        s.canvas.onMouseMoved(60, 60, 0);
        s.canvas.onMousePressed(60, 60, Qt::LeftButton);
        for (int x = 60; x <= 100; x += 4)
            s.canvas.onMouseMoved(x, 64, Qt::LeftButton);
        QImage shown[2];
        QImage stroke[2];
        {
            QMutexLocker locker(&s.project->projectMutex);
            s.project->paintPendingDabs();
            Paint16Surface *buffer = s.project->strokeBuffer;
            for (int pass = 0; pass < 2; ++pass) {
                ImageSurfaceBase out(128, 128);
                c.tool.compositePreview(&out, s.layer->surface(), buffer, nullptr, StepRect(0, 0, 127, 127));
                shown[pass] = s.pixels(&out);
                stroke[pass] = s.pixels(buffer);
            }
        }
        QCOMPARE(shown[1], shown[0]);
        QCOMPARE(stroke[1], stroke[0]);
        QVERIFY(shown[0] != s.pixels());
        s.canvas.onMouseReleased(100, 64, Qt::LeftButton);
        s.commit();
        QCOMPARE(s.pixels(), shown[0]);
    }

    // Cloning from the layer being painted, with the source a few rows
    // above the stroke: every strip of the commit reads the layer as it was
    // before the commit, as from a copy on a layer of its own.
    void cloneFromThePaintedLayerReadsItBeforeTheCommit()
    {
        const auto paint = [](bool ownLayer) {
            CloneScene c(48, 1400);
            Scene &s = c.scene;
            if (ownLayer) {
                auto *copy = new BitmapLayer(s.project, 48, 1400);
                paintCoded(copy->surface());
                s.project->insertLayer(copy, nullptr);
                s.project->setSelectedLayer(copy);
            }
            c.pick(QPoint(24, 17));
            s.project->setSelectedLayer(s.layer);
            s.stroke(line(QPointF(24, 20), QPointF(24, 1380), 200), 1.0f);
            s.commit();
            return s.pixels();
        };
        const QImage fromItself = paint(false);
        QCOMPARE(fromItself, paint(true));
        QCOMPARE(fromItself.pixel(24, 600), coded(24, 597));
    }

    // A second stroke made with another source point before the first is
    // laid down: each is laid down with the source of its own.
    void quickStrokesKeepTheirOwnOffsets()
    {
        const auto paint = [](CloneScene &c, bool quick) {
            Scene &s = c.scene;
            std::optional<QMutexLocker<Tsan::RecursiveMutex>> hold;
            if (quick)
                hold.emplace(&s.project->projectMutex);
            c.pick(QPoint(10, 10));
            s.stroke(line(QPointF(20, 64), QPointF(110, 64)), 1.0f);
            if (!quick)
                s.commit();
            press(&c.tool, &s.canvas, s.project, Qt::Key_Alt);
            s.canvas.onMousePressed(100, 60, Qt::LeftButton);
            s.canvas.onMouseReleased(100, 60, Qt::LeftButton);
            press(&c.tool, &s.canvas, s.project, Qt::Key_Alt, true);
            s.stroke(line(QPointF(64, 10), QPointF(64, 118)), 1.0f);
            hold.reset();
            s.commit();
            QCOMPARE(s.history(), 2);
        };
        CloneScene quick;
        const QImage before = quick.scene.pixels();
        paint(quick, true);
        CloneScene slow;
        paint(slow, false);
        const QImage both = quick.scene.pixels();
        QCOMPARE(both, slow.scene.pixels());
        QCOMPARE(both.pixel(30, 64), coded(20, 10));
        QCOMPARE(both.pixel(64, 30), coded(100, 80));
        quick.scene.project->undo();
        quick.scene.project->undo();
        QCOMPARE(quick.scene.pixels(), before);
    }
};

QTEST_MAIN(TestCloneTool)

} // namespace tst_clonetool

#include "tst_clonetool.moc"
