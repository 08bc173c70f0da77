/*
 * Checks how the curve editor changes a Spline1D under the mouse and how it draws the curves it is
 * given. For each test init() opens a fresh window holding the editor, and cleanup() destroys it.
 * The mouse tests press, move and release in that window, then read the points back from the curve
 * itself, which the editor changes in place. The drawing tests look at pixels, either grabbed from
 * the window or painted by a bare item into an image. Positions on the graph are in pixels from
 * its top left corner, while curve points run from 0 to 1 with y upwards.
 */
#include "CurveEditorItem.h"
#include "CurvesFilter.h"
#include "QmlTypes.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_curveeditor {

namespace {

using Points = QList<QPointF>;

// The editor as the curves dialog shows it: 300 x 300 at (50, 50), its
// mouse area forwarding to the slots. The graph's corner is at (72, 72).
const char *const editorScene = R"(
import QtQuick
import Daubrick 1.0
Item {
    width: 400; height: 400
    Rectangle { anchors.fill: parent; color: "white" }
    CurveEditor {
        id: editor; objectName: "editor"
        x: 50; y: 50; width: 300; height: 300
        MouseArea {
            anchors.fill: parent
            onPressed: (mouse) => editor.onMousePressed(mouse.x, mouse.y, mouse.button)
            onPositionChanged: (mouse) => editor.onMouseMoved(mouse.x, mouse.y, mouse.buttons)
            onReleased: (mouse) => editor.onMouseReleased(mouse.x, mouse.y, mouse.button)
        }
    }
}
)";

// The editor's position 50 plus its graph origin 22. init() checks the 22, so a changed margin
// fails there and not as a puzzling miss in the mouse tests.
const QPoint graphCorner(72, 72);

// A graph position (0..256 across, 0..256 down) in the window.
QPoint onGraph(QPoint p)
{
    // Nothing is flipped here, callers give y downwards. The curve point (0.25, 0.25) is (64, 192)
    // on the graph and (136, 264) in the window.
    return graphCorner + p;
}

// The list of QPointF that both Spline1D::fromVariant() and CurvesFilter::setParameters() take.
QVariant curveVariant(const Points &points)
{
    QVariantList list;
    for (const QPointF &p : points)
        list << p;
    return list;
}

// A failed QVERIFY leaves just this helper; the calling test is marked as failed but runs on.
void setPoints(Spline1D &curve, const Points &points)
{
    QVERIFY(curve.fromVariant(curveVariant(points)));
}

Points pointsOf(const Spline1D &curve)
{
    Points points;
    for (const Spline1DPoint &p : curve.points())
        points << QPointF(p.x, p.y);
    return points;
}

// Order and number of points count too. The tolerance is far below one pixel (1 / 256 = 0.0039)
// and below the 0.001 gap the end points keep.
bool samePoints(const Points &a, const Points &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::abs(a[i].x() - b[i].x()) > 1e-4 || std::abs(a[i].y() - b[i].y()) > 1e-4)
            return false;
    return true;
}

QString describe(const Points &points)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts << QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
    return parts.join(QLatin1Char(' '));
}

const Points identity {{0, 0}, {1, 1}};
// All four points lie on the diagonal, so the shape equals the identity. The inner ones are at
// (64, 192) and (128, 128) on the graph.
const Points quarterKnee {{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {1, 1}};

} // namespace

class TestCurveEditor : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QQuickView> view;
    // Belongs to the scene in the view: init() looks it up anew, and it must not be used once
    // cleanup() has run.
    CurveEditorItem *editor = nullptr;

    // The path needs at least one point. With exactly one it is a click without any move.
    void drag(const QList<QPoint> &path)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, onGraph(path.first()));
        for (int i = 1; i < path.size(); ++i)
            QTest::mouseMove(view.get(), onGraph(path[i]));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, onGraph(path.last()));
    }
    // Renders and grabs the whole window for one pixel. The position is used as an image position,
    // which holds at a device pixel ratio of 1.
    QRgb shown(QPoint graphPoint) { return view->grabWindow().pixel(onGraph(graphPoint)); }

private slots:
    void initTestCase() { registerQmlTypes(); }

    void init()
    {
        view = std::make_unique<QQuickView>();
        QQmlComponent component(view->engine());
        component.setData(editorScene, QUrl());
        view->setContent(QUrl(), &component, component.create());
        // When the scene fails to load there is no root object, and the component's errors say
        // why.
        QVERIFY2(view->rootObject(), qPrintable(component.errorString()));
        view->show();
        // Mouse events and grabs need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        editor = view->rootObject()->findChild<CurveEditorItem *>(QStringLiteral("editor"));
        QVERIFY(editor);
        QCOMPARE(editor->graphOrigin(), QPoint(22, 22));
    }

    void cleanup() { view.reset(); }

    void pointEdits_data()
    {
        QTest::addColumn<Points>("before");
        QTest::addColumn<QList<QPoint>>("path"); // press, moves, release, on the graph
        QTest::addColumn<Points>("after");
        QTest::newRow("press on the line adds a point")
            << identity << QList<QPoint> {{128, 128}} << Points {{0, 0}, {0.5, 0.5}, {1, 1}};
        // The point is at (64, 192), 6 px from the press on both axes. It jumps to the mouse and
        // keeps no offset, so it ends at x = 70 / 256, not 64 / 256.
        QTest::newRow("press within 6 px grabs the point")
            << quarterKnee << QList<QPoint> {{70, 186}, {70, 160}}
            << Points {{0, 0}, {70 / 256.0, 1 - 160 / 256.0}, {0.5, 0.5}, {1, 1}};
        // At x = 128 the curve is at y = 128, 88 px below the press. The move that follows must do
        // nothing either.
        QTest::newRow("press off the curve adds nothing")
            << identity << QList<QPoint> {{128, 40}, {140, 60}} << identity;
        // This curve starts at x = 0.25, which is 64 on the graph; a press at 20 has no curve
        // under it to add a point to.
        QTest::newRow("left of the first point")
            << Points {{0.25, 0}, {1, 1}} << QList<QPoint> {{20, 256}, {40, 200}} << Points {{0.25, 0}, {1, 1}};
        QTest::newRow("right of the last point")
            << Points {{0, 0}, {0.75, 1}} << QList<QPoint> {{236, 0}, {200, 50}} << Points {{0, 0}, {0.75, 1}};
        // The right neighbour is at 128: at 100 the point is still between its neighbours, at 140
        // it has passed.
        QTest::newRow("dragged past its right neighbour: removed")
            << quarterKnee << QList<QPoint> {{64, 192}, {100, 160}, {140, 150}} << Points {{0, 0}, {0.5, 0.5}, {1, 1}};
        QTest::newRow("dragged off the top: removed")
            << quarterKnee << QList<QPoint> {{64, 192}, {64, -10}} << Points {{0, 0}, {0.5, 0.5}, {1, 1}};
        // Removal isn't final until the release. Back at x = 100 the point returns between the
        // first one and the one at 128.
        QTest::newRow("dragged back: re-inserted at its index")
            << quarterKnee << QList<QPoint> {{64, 192}, {140, 150}, {100, 160}}
            << Points {{0, 0}, {100 / 256.0, 1 - 160 / 256.0}, {0.5, 0.5}, {1, 1}};
        QTest::newRow("a new point dragged away at once")
            << identity << QList<QPoint> {{128, 128}, {128, 300}} << identity;
        // End points are never removed, just held back. The x of 300 is cut to 0.001 short of the
        // neighbour at 1, and y follows the mouse: 1 - 200 / 256 = 0.219.
        QTest::newRow("first point stops short of its neighbour")
            << identity << QList<QPoint> {{0, 256}, {300, 200}} << Points {{0.999, 1 - 200 / 256.0}, {1, 1}};
        QTest::newRow("first point kept on the graph")
            << identity << QList<QPoint> {{2, 254}, {-40, 300}} << Points {{0, 0}, {1, 1}};
        QTest::newRow("last point stops short of its neighbour")
            << identity << QList<QPoint> {{256, 0}, {-50, -40}} << Points {{0, 0}, {0.001, 1}};
    }

    // The points a press-drag-release leaves, driven through the mouse
    // area.
    void pointEdits()
    {
        QFETCH(Points, before);
        QFETCH(QList<QPoint>, path);
        QFETCH(Points, after);
        Spline1D curve;
        setPoints(curve, before);
        editor->setRgbCurve(&curve);
        drag(path);
        QVERIFY2(samePoints(pointsOf(curve), after), qPrintable(describe(pointsOf(curve))));
    }

    // A point added on the curve keeps its shape: the value at the press
    // is the curve's value there.
    void addedPointKeepsShape()
    {
        Spline1D curve;
        setPoints(curve, {{0, 0}, {0.5, 0.8}, {1, 1}});
        editor->setRgbCurve(&curve);
        // 192 / 256 = 0.75 is exact in a float, so the x can be compared without a tolerance.
        const float at = 192 / 256.0f;
        const float value = curve.evaluate(at);
        // Cutting the height to whole pixels puts the press slightly off the curve. The new point
        // must take the curve's value and not the mouse's, or the comparison below fails.
        drag({QPoint(192, int(256 * (1 - value)))});
        QCOMPARE(curve.pointCount(), 4);
        QCOMPARE(curve.point(2).x, at);
        QCOMPARE(curve.point(2).y, value);
    }

    // Whoever changes a curve (a preset, a reset, an undo), the editor shows
    // the new shape at once.
    void followsTheCurves()
    {
        CurvesFilter filter;
        editor->setRgbCurve(filter.rgbCurve());
        // Here a flat curve at 0.25 runs (256 * 0.75 = 192). The identity passes x = 120 at y =
        // 136, well away, so the pixel is light until the flat curve is drawn.
        const QPoint flatMiddle(120, 192);
        QVERIFY(qGray(shown(flatMiddle)) > 200);

        filter.setParameters(QVariantMap {{"RGBCurve", curveVariant({{0, 0.25}, {1, 0.25}})},
                                          {"RCurve", curveVariant(identity)},
                                          {"GCurve", curveVariant(identity)},
                                          {"BCurve", curveVariant(identity)}});
        // The repaint comes later through the event loop, so the pixel is polled.
        QTRY_VERIFY(qGray(shown(flatMiddle)) < 60);

        // Puts the curves back to their defaults, and the line leaves the pixel again.
        filter.initForTarget(nullptr, nullptr);
        QTRY_VERIFY(qGray(shown(flatMiddle)) > 200);
        // Changes a single point on the spline itself, without going through the filter's
        // parameters. The curve's right end drops from the top to y = 192.
        filter.rgbCurve()->setPoint(1, 1.0f, 0.25f);
        QTRY_VERIFY(qGray(shown(QPoint(256, 192))) < 60);
    }

    // Inactive curves are drawn thin and half transparent unless they are
    // the identity; nothing at all without an active curve.
    void inactiveCurves()
    {
        // The curves are declared before the item that points to them, so they outlive it.
        Spline1D rgb;
        Spline1D red;
        setPoints(rgb, identity);
        setPoints(red, identity);
        CurveEditorItem item;
        item.setSize(QSizeF(256, 256));
        QSignalSpy curves(&item, &CurveEditorItem::curveChanged);
        item.setRgbCurve(&rgb);
        item.setRCurve(&red);
        item.setRCurve(&red);
        // Setting the same curve again is no change, hence two signals from three calls.
        QCOMPARE(curves.count(), 2);

        // Counts pixels with red more than 60 above green. White, grey and black have equal
        // channels and never count, so grid lines or a grey curve don't disturb the result.
        const auto reddish = [&item]() {
            QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            item.paint(&painter);
            painter.end();
            int n = 0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    const QRgb p = image.pixel(x, y);
                    n += qRed(p) > qGreen(p) + 60 ? 1 : 0;
                }
            return n;
        };
        QCOMPARE(reddish(), 0);
        // With its end at 0.5 the red curve is no longer the identity and has to appear, though it
        // is still inactive.
        red.setPoint(1, 1.0f, 0.5f);
        QVERIFY(reddish() > 100);
        // Index 1 is the red curve. Drawn as the active one it is thicker and opaque, so more
        // pixels must count.
        item.setActiveCurve(1);
        QVERIFY(reddish() > 200);
        // Takes away the curve that is active at this moment; painting has to cope with the null.
        item.setRCurve(nullptr);
        QCOMPARE(reddish(), 0);
    }
};

QTEST_MAIN(TestCurveEditor)

} // namespace tst_curveeditor

#include "tst_curveeditor.moc"
