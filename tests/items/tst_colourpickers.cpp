/*
 * Checks that the two colour pickers turn mouse positions, wheel turns and assigned colours into
 * the right hue, saturation and value. The pickers are never shown: the tests call the mouse slots
 * directly, send a wheel event or paint into a QImage. Points are in item coordinates, with (90,
 * 90) the middle of ColourPicker's ring and (80, 80) that of the 160 x 160 HueSaturationPicker. Qt
 * Test runs a test once for each row its "_data" partner adds, and every run builds its own
 * picker, so no colour or drag carries over.
 */
#include "ColourPicker.h"
#include "HueSaturationPicker.h"
#include "QmlTypes.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QWheelEvent>

#include <memory>

namespace tst_colourpickers {

class TestColourPickers : public QObject {
    Q_OBJECT
private slots:
    // Must run before bindingsFollowTheColour, whose QML imports the Daubrick module.
    void initTestCase() { registerQmlTypes(); }

    // Presses on the ring set the hue, presses in the triangle saturation
    // and value; anywhere else changes nothing and starts no drag.
    void presses_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("drag");
        QTest::addColumn<float>("hue");
        QTest::addColumn<float>("saturation");
        QTest::addColumn<float>("value");
        // The rows that miss expect these values back, so they have to match the colour a new
        // picker starts with: hue 0, saturation 100 / 155 = 0.645, value 155 / 255 = 0.608.
        const float h0 = float(QColor(155, 55, 55).hsvHueF());
        const float s0 = float(QColor(155, 55, 55).hsvSaturationF());
        const float v0 = float(QColor(155, 55, 55).valueF());
        // Hue grows anticlockwise from the top: left is 0.25, the bottom 0.5, right 0.75.
        QTest::newRow("ring top") << QPoint(90, 5) << 1 << 0.0f << s0 << v0;
        QTest::newRow("ring right") << QPoint(175, 90) << 1 << 0.75f << s0 << v0;
        QTest::newRow("ring left") << QPoint(5, 90) << 1 << 0.25f << s0 << v0;
        // (90, 90): alpha 0.376 toward the hue, beta 0.3095 toward white.
        QTest::newRow("triangle centre") << QPoint(90, 90) << 2 << h0 << 0.5485f << 0.6855f;
        // Value is alpha + beta and saturation is alpha / value. In the row above that gives 0.376
        // + 0.3095 = 0.6855 and 0.376 / 0.6855 = 0.5485. This point lies just inside the white
        // corner at (43, 27), so alpha is nearly 0.
        QTest::newRow("near white") << QPoint(44, 29) << 2 << h0 << 0.0f << 0.99f;
        // (120, 130) is below the triangle's lower edge, which passes x = 120 at about y = 114,
        // and still inside the ring. (2, 2) is beyond the ring.
        QTest::newRow("gap") << QPoint(120, 130) << 0 << h0 << s0 << v0;
        QTest::newRow("outside") << QPoint(2, 2) << 0 << h0 << s0 << v0;
    }
    void presses()
    {
        QFETCH(QPoint, point);
        QFETCH(int, drag);
        QFETCH(float, hue);
        QFETCH(float, saturation);
        QFETCH(float, value);
        ColourPicker picker;
        QSignalSpy changed(&picker, &ColourPicker::colourChanged);
        picker.onMousePressed(point.x(), point.y(), Qt::LeftButton);
        QCOMPARE(picker.dragMode(), drag);
        // A plain difference that doesn't wrap: a hue of 0.999 for "ring top" would fail although
        // it is nearly the same red.
        QVERIFY(qAbs(picker.hue() - hue) < 0.01f);
        QVERIFY2(qAbs(picker.saturation() - saturation) < 0.01f, qPrintable(QString::number(picker.saturation())));
        QVERIFY2(qAbs(picker.value() - value) < 0.01f, qPrintable(QString::number(picker.value())));
        // A hit has to signal at least once, a miss not at all.
        QCOMPARE(changed.isEmpty(), drag == 0);
        picker.onMouseReleased(point.x(), point.y(), Qt::LeftButton);
        QCOMPARE(picker.dragMode(), 0);
    }

    // A drag that started in the triangle follows its edge outside it; the
    // right button starts nothing.
    void drags()
    {
        ColourPicker picker;
        picker.onMousePressed(90, 90, Qt::RightButton);
        QCOMPARE(picker.dragMode(), 0);
        picker.onMousePressed(90, 90, Qt::LeftButton);
        // Right of the triangle's hue corner at (168, 90), so the pick is held at that corner,
        // where saturation and value are both 1.
        picker.onMouseMoved(200, 90, Qt::LeftButton);
        QCOMPARE(picker.saturation(), 1.0f);
        QCOMPARE(picker.value(), 1.0f);
        // This point is below the black corner, so a drag that went on would pull the value down.
        // With no button held the move must change nothing, even though no release was seen.
        picker.onMouseMoved(43, 200, Qt::NoButton);
        QCOMPARE(picker.value(), 1.0f);
    }

    // Greys keep the hue, black keeps saturation and hue.
    void coloursWithoutHue_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("keepsSaturation");
        QTest::newRow("grey") << QColor(128, 128, 128) << false;
        QTest::newRow("black") << QColor(0, 0, 0) << true;
    }
    void coloursWithoutHue()
    {
        QFETCH(QColor, colour);
        QFETCH(bool, keepsSaturation);
        ColourPicker picker;
        // A starting colour with known hue and saturation, to tell kept components from ones
        // overwritten by the next call.
        picker.setColour(QColor::fromHsvF(0.4f, 0.7f, 0.8f));
        picker.setColour(colour);
        QVERIFY(qAbs(picker.hue() - 0.4f) < 0.001f);
        // Grey really has saturation 0 and must overwrite the 0.7; for black the saturation can't
        // be derived, so 0.7 stays.
        QCOMPARE(qAbs(picker.saturation() - 0.7f) < 0.001f, keepsSaturation);
        QCOMPARE(picker.colour(), colour);
    }

    // An angle delta of 120 is one notch of a common wheel. From 0.95 it must land on exactly 1,
    // so this covers the upper limit as well as the direction.
    void wheelNotchRaisesValue()
    {
        ColourPicker picker;
        picker.setColour(QColor::fromHsvF(0.1f, 0.5f, 0.95f));
        QWheelEvent notch(QPointF(90, 90), QPointF(90, 90), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&picker, &notch);
        QCOMPARE(picker.value(), 1.0f);
    }

    // The triangle's corners are the full hue at (168, 90), white at (43, 27) and black at (43,
    // 152). At value 0 the marker sits in the black corner even with saturation 0.5. The hue
    // markers lie about 78 from the middle (90, 90).
    void markers_data()
    {
        QTest::addColumn<float>("hue");
        QTest::addColumn<float>("saturation");
        QTest::addColumn<float>("value");
        QTest::addColumn<QPoint>("hueMarker");
        QTest::addColumn<QPoint>("triangleMarker");
        QTest::newRow("red, full") << 0.0f << 1.0f << 1.0f << QPoint(92, 12) << QPoint(168, 90);
        QTest::newRow("quarter, white") << 0.25f << 0.0f << 1.0f << QPoint(13, 90) << QPoint(43, 27);
        QTest::newRow("black") << 0.5f << 0.5f << 0.0f << QPoint(91, 169) << QPoint(43, 152);
    }
    void markers()
    {
        QFETCH(float, hue);
        QFETCH(float, saturation);
        QFETCH(float, value);
        QFETCH(QPoint, hueMarker);
        QFETCH(QPoint, triangleMarker);
        QCOMPARE(ColourPicker::hueMarker(hue), hueMarker);
        QCOMPARE(ColourPicker::triangleMarker(saturation, value), triangleMarker);
    }

    // The triangle is painted in the colours its points pick, and the ring
    // in the hue its points pick.
    void paintingMatchesPicking()
    {
        ColourPicker picker;
        picker.setSize(QSizeF(180, 180));
        picker.setColour(QColor::fromHsvF(0.6f, 0.5f, 0.5f));
        QImage image(180, 180, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, and the picker needn't paint all of them.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            picker.paint(&painter);
        }
        float s;
        float v;
        // Fills s and v and returns whether the point is in the triangle. Both sampled points keep
        // clear of the markers, which would hide the colours: for saturation and value 0.5 the
        // triangle's marker is near (74, 105).
        QVERIFY(ColourPicker::triangleAt(120, 100, s, v));
        const QColor expected = QColor::fromHsvF(0.6f, s, v);
        const QColor painted = image.pixelColor(120, 100);
        QVERIFY(qAbs(painted.red() - expected.red()) <= 4 && qAbs(painted.green() - expected.green()) <= 4
                && qAbs(painted.blue() - expected.blue()) <= 4);
        // Straight below the middle, where the hue is 0.5 and far from the jump between 1 and 0.
        const QColor ring = image.pixelColor(90, 170);
        QVERIFY2(qAbs(ring.hsvHueF() - ColourPicker::hueAt(90, 170)) < 0.02, qPrintable(ring.name()));
    }

    // QML bindings on the derived properties follow the colour.
    void bindingsFollowTheColour()
    {
        // Declared before the component and the object so that it is destroyed after them.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Daubrick 1.0\nColourPicker { property real r: red;"
                          " property real v: value; property real h: hue }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *picker = qobject_cast<ColourPicker *>(object.get());
        // A binding is evaluated again only when the property it reads signals a change. Without
        // that signal r would keep its first value.
        picker->setColour(QColor(255, 0, 0));
        QCOMPARE(object->property("r").toFloat(), 1.0f);
        QCOMPARE(object->property("v").toFloat(), 1.0f);
        // The same has to hold for a colour changed with the mouse, not just through setColour().
        picker->onMousePressed(175, 90, Qt::LeftButton);
        QVERIFY(qAbs(object->property("h").toFloat() - 0.75f) < 0.01f);
    }

    // Only the direction from the middle (80, 80) decides the hue. A point 10 px from it and one
    // far outside the item are both valid, unlike in ColourPicker, where a press outside the ring
    // is ignored.
    void hueSaturationPicker_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<float>("hue");
        QTest::newRow("top") << QPoint(80, 0) << 0.0f;
        QTest::newRow("left, near the centre") << QPoint(70, 80) << 0.25f;
        QTest::newRow("bottom, outside the wheel") << QPoint(80, 400) << 0.5f;
        QTest::newRow("right") << QPoint(150, 80) << 0.75f;
    }
    void hueSaturationPicker()
    {
        QFETCH(QPoint, point);
        QFETCH(float, hue);
        HueSaturationPicker picker;
        picker.setSize(QSizeF(160, 160));
        QSignalSpy editing(&picker, &HueSaturationPicker::isEditingChanged);
        picker.onMousePressed(point.x(), point.y(), Qt::LeftButton);
        QVERIFY(picker.isEditing());
        QVERIFY(qAbs(picker.hue() - hue) < 0.001f);
        picker.onMouseReleased(point.x(), point.y(), Qt::LeftButton);
        QVERIFY(!picker.isEditing());
        // One signal when the press starts the edit and one when the release ends it.
        QCOMPARE(editing.count(), 2);
    }

    // Hue is clamped, not wrapped: 1.5 becomes 1, not 0.5. Setting 0 a second time is no change,
    // so three calls give two signals.
    void hueIsClamped()
    {
        HueSaturationPicker picker;
        QSignalSpy changed(&picker, &HueSaturationPicker::hueChanged);
        picker.setHue(1.5f);
        QCOMPARE(picker.hue(), 1.0f);
        picker.setHue(-2.0f);
        QCOMPARE(picker.hue(), 0.0f);
        picker.setHue(0.0f);
        QCOMPARE(changed.count(), 2);
        QImage image(160, 160, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        picker.setSize(QSizeF(160, 160));
        // Declared after the image, so the painter is gone before the image it draws on.
        QPainter painter(&image);
        picker.paint(&painter);
        QVERIFY(qAlpha(image.pixel(80, 80)) == 255);
    }
};

QTEST_MAIN(TestColourPickers)

} // namespace tst_colourpickers

#include "tst_colourpickers.moc"
