#include "QmlStandIns.h"
#include "QmlTypes.h"
#include "ToneEQItem.h"
#include "ToneEQLevels.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_toneeq {

namespace {

// The equaliser as the raw panel shows it: 300 x 150 at (50, 50), its
// mouse area forwarding to the slots. A band at gain g has its handle at
// item (0, 97, 194, 294)[band] + 3 across and (1 - g) x 72 + 3 down.
const char *const toneScene = R"(
import QtQuick
import Daubrick 1.0
Item {
    width: 400; height: 400
    Rectangle { anchors.fill: parent; color: "#404040" }
    ToneEQ {
        id: eq; objectName: "eq"
        x: 50; y: 50; width: 300; height: 150
        MouseArea {
            anchors.fill: parent
            onPressed: (mouse) => eq.onMousePressed(mouse.x, mouse.y, mouse.button)
            onPositionChanged: (mouse) => eq.onMouseMoved(mouse.x, mouse.y, mouse.buttons)
            onReleased: (mouse) => eq.onMouseReleased(mouse.x, mouse.y, mouse.button)
        }
    }
}
)";

// Where the scene places the item. Paths are written in item coordinates, and this is added to get
// the window coordinates that QTest needs.
const QPoint itemCorner(50, 50);
const int handleX[4] = {3, 100, 197, 297};

// Picks a gain by band number, from 0 for shadows to 3 for highlights, the same order as the
// handles from left to right. The band must be in 0..3, as it indexes the array directly.
float gainOf(const ToneEQLevels &levels, int band)
{
    const float gains[4] = {levels.shadows(), levels.darks(), levels.lights(), levels.highlights()};
    return gains[band];
}

} // namespace

class TestToneEQ : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Project> project;
    std::unique_ptr<StandInWindow> window;
    std::unique_ptr<QQuickView> view;
    // Belongs to the scene in the view, so it is valid only between init and cleanup.
    ToneEQItem *eq = nullptr;
    // One set per channel. The item gets pointers to them, and they outlive each view because they
    // are members of the test object.
    ToneEQLevels levels[4];

    // The first point is the press and the last is both the final move and the release. No points
    // are added in between, so a path must have at least one point and shows the item exactly the
    // moves it lists.
    void drag(const QList<QPoint> &path)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, itemCorner + path.first());
        for (int i = 1; i < path.size(); ++i)
            QTest::mouseMove(view.get(), itemCorner + path[i]);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, itemCorner + path.last());
    }

private slots:
    void initTestCase() { registerQmlTypes(); }

    void init()
    {
        project = std::make_unique<Project>(16, 16);
        window = std::make_unique<StandInWindow>(project.get());
        view = std::make_unique<QQuickView>();
        QQmlComponent component(view->engine());
        component.setData(toneScene, QUrl());
        view->setContent(QUrl(), &component, component.create());
        QVERIFY2(view->rootObject(), qPrintable(component.errorString()));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        eq = view->rootObject()->findChild<ToneEQItem *>(QStringLiteral("eq"));
        QVERIFY(eq);
        for (int c = 0; c < 4; ++c) {
            // The sets are reused by all tests, so an empty map puts back the default gains that
            // an earlier drag may have changed.
            levels[c].fromVariant(QVariantMap());
            eq->setLevels(&levels[c], c);
        }
        eq->setActiveLevels(0);
    }

    // The view goes first, and with it the item that eq points to. The project goes last because
    // the window was built with a pointer to it.
    void cleanup()
    {
        view.reset();
        window.reset();
        project.reset();
    }

    // One unit of gain is 72 pixels and a flat handle is centred at 75. Dragging to 39 is 36
    // pixels up, which gives 0.5.
    void drags_data()
    {
        QTest::addColumn<bool>("undo");
        QTest::addColumn<int>("band");
        QTest::addColumn<QList<QPoint>>("path"); // press, moves, release, in the item
        QTest::addColumn<float>("gain");
        QTest::addColumn<QString>("entry"); // the history entry, empty for none
        QTest::newRow("darks with undo") << true << 1 << QList<QPoint> {{100, 75}, {100, 60}, {100, 39}} << 0.5f
                                         << QStringLiteral("Edit Darks");
        // A height of -30 would be a gain of about 1.46, so this row shows the upper limit at
        // work. The next row does the same at the bottom, where 260 would give about -2.57.
        QTest::newRow("shadows above the top")
            << true << 0 << QList<QPoint> {{3, 75}, {3, 20}, {3, -30}} << 1.0f << QStringLiteral("Edit Shadows");
        QTest::newRow("highlights below the bottom") << true << 3 << QList<QPoint> {{297, 75}, {297, 140}, {297, 260}}
                                                     << -1.0f << QStringLiteral("Edit Highlights");
        // The press is 10 pixels right of and below the handle's centre, yet the result follows
        // the pointer's own height: 1 - (111 - 3) / 72 is -0.5. The grab offset is not carried
        // along.
        QTest::newRow("lights, handle grabbed off centre")
            << true << 2 << QList<QPoint> {{207, 85}, {200, 111}} << -0.5f << QStringLiteral("Edit Lights");
        QTest::newRow("without undo") << false << 1 << QList<QPoint> {{100, 75}, {100, 39}} << 0.5f << QString();
        // The press is about 50 pixels from the nearest handles on both sides, so nothing is
        // grabbed and the later move has no effect.
        QTest::newRow("press between handles")
            << true << 1 << QList<QPoint> {{150, 75}, {150, 20}} << 0.0f << QString();
        // Right column, but 35 pixels above the handle at 75: the height has to match too.
        QTest::newRow("press off the handle's height")
            << true << 1 << QList<QPoint> {{100, 40}, {100, 20}} << 0.0f << QString();
    }

    // One press-drag-release is one history entry named after the band with
    // undo on, none with it off; the gain stays within -1..1.
    void drags()
    {
        QFETCH(bool, undo);
        QFETCH(int, band);
        QFETCH(QList<QPoint>, path);
        QFETCH(float, gain);
        QFETCH(QString, entry);
        eq->setUndoEnabled(undo);
        drag(path);
        QCOMPARE(gainOf(levels[0], band), gain);
        for (int other = 0; other < 4; ++other)
            if (other != band)
                QCOMPARE(gainOf(levels[0], other), 0.0f);
        // Only channel 0 is active, so the other three must still equal freshly made levels.
        for (int c = 1; c < 4; ++c)
            QCOMPARE(levels[c].toVariant(), ToneEQLevels().toVariant());
        QCOMPARE(project->undoStack.count(), entry.isEmpty() ? 0 : 1);
        if (!entry.isEmpty())
            QCOMPARE(project->undoStack.commands.last()->name(), entry);
        // However many moves the path has, the command is started and ended once. A press that
        // grabs nothing starts none, even with undo on.
        QCOMPARE(window->calls(QStringLiteral("startCommand")).size(), entry.isEmpty() ? 0 : 1);
        QCOMPARE(window->calls(QStringLiteral("endCommand")).size(), entry.isEmpty() ? 0 : 1);

        // A move without a press after the release changes nothing.
        QTest::mouseMove(view.get(), itemCorner + QPoint(100, 140));
        // Had the drag still been active, the move to a height of 140 would have pulled the darks
        // to about -0.9.
        QCOMPARE(gainOf(levels[0], band), gain);
    }

    // The active channel is the one edited; an undo shows at once.
    void activeChannelAndUndo()
    {
        eq->setUndoEnabled(true);
        eq->setActiveLevels(2);
        // Taken after the channel switch, so that the gains are the only thing that can differ
        // between this image and the later ones.
        const QImage before = view->grabWindow();
        drag({{100, 75}, {100, 39}});
        QCOMPARE(levels[2].darks(), 0.5f);
        QCOMPARE(levels[0].darks(), 0.0f);
        QVERIFY(view->grabWindow() != before);
        project->undo();
        QCOMPARE(levels[2].darks(), 0.0f);
        // The repaint after an undo may take a moment, so the view is grabbed repeatedly until it
        // matches.
        QTRY_COMPARE(view->grabWindow(), before);
    }

    // Flat levels draw a flat line through the middle; inactive flat levels
    // are not drawn, inactive bent ones are.
    void drawing()
    {
        // This item is in no scene or window. It needs only a size, since the test calls its
        // functions itself.
        ToneEQItem item;
        item.setSize(QSizeF(300, 150));
        ToneEQLevels rgb;
        ToneEQLevels red;
        item.setRgbLevels(&rgb);
        item.setRedLevels(&red);
        const QPolygonF flat = item.responseLine(rgb);
        // One point for every two pixels of width: x runs 1, 3, 5 and so on up to 299, each at
        // half the height of 150.
        QCOMPARE(flat.size(), 150);
        for (const QPointF &p : flat)
            QCOMPARE(p.y(), 75.0);
        QCOMPARE(flat.first().x(), 1.0);
        QCOMPARE(flat.last().x(), 299.0);

        // Paints the item on white and counts the pixels whose red exceeds their green by more
        // than 40. White and grey have equal parts and do not count, so the number shows whether
        // the red curve was drawn.
        const auto reddish = [&item]() {
            QImage image(300, 150, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            item.paint(&painter);
            painter.end();
            int n = 0;
            for (int y = 0; y < 150; ++y)
                for (int x = 0; x < 300; ++x) {
                    const QRgb p = image.pixel(x, y);
                    n += qRed(p) > qGreen(p) + 40 ? 1 : 0;
                }
            return n;
        };
        QCOMPARE(reddish(), 0);
        red.setDarks(-1.0f);
        QVERIFY(reddish() > 100);
        // The response reaches the limits and no further.
        rgb.setShadows(1.0f);
        rgb.setDarks(1.0f);
        // Both neighbouring bands are at full gain here, and the response still does not go above
        // 1.
        QCOMPARE(ToneEQItem::response(rgb, 0.15f), 1.0f);
        QCOMPARE(ToneEQItem::response(red, 0.33f), -1.0f);
        // At the far right the pull of the darks band has all but faded.
        QVERIFY(qAbs(ToneEQItem::response(red, 1.0f)) < 0.02f);

        // No levels are set on this item. There is nothing to compare: the test passes if a whole
        // press, move and release returns normally.
        ToneEQItem empty;
        empty.setSize(QSizeF(50, 50));
        empty.onMousePressed(3, 25, Qt::LeftButton);
        empty.onMouseMoved(3, 0, Qt::LeftButton);
        empty.onMouseReleased(3, 0, Qt::LeftButton);
    }
};

QTEST_MAIN(TestToneEQ)

} // namespace tst_toneeq

#include "tst_toneeq.moc"
