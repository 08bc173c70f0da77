/*
 * Checks how a picked colour reaches the control or property that asked for it, and what the
 * window answers about fonts. The dropper tests emit the main view's colourPicked signal
 * themselves in place of a real pick, then look at the controls or at the window's own signal. The
 * dialog test answers the colour dialog from a callback that runs while the dialog is open. Each
 * test builds a window of its own, so only the application set-up is shared between them.
 */
#include "ImageCanvas.h"
#include "TextTool.h"
#include "WindowFixture.h"

#include <QFontDatabase>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_colourpicking {

class TestColourPicking : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickColourPickingTest"); }
    void cleanupTestCase() { unloadCanvasCursors(); }

    // Two colour controls start the dropper in turn: the picked colour
    // reaches the second only.
    void droppingReachesTheLastControlOnly()
    {
        fixture::Window window;
        QQmlEngine engine;
        // Set before the component is created, so that the name app already resolves when the
        // controls' bindings are first evaluated.
        engine.rootContext()->setContextProperty(QStringLiteral("app"), &window);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:///Qml/Widgets/ColourControls.qml")));
        // Declared after the window and the engine and so destroyed before them: the controls must
        // not outlive the engine that made them. A failed create gives null, and the check below
        // then prints the QML error.
        std::unique_ptr<QObject> first(component.create());
        std::unique_ptr<QObject> second(component.create());
        QVERIFY2(first && second, qPrintable(component.errorString()));
        const QColor start = first->property("colour").value<QColor>();
        // The second click comes while the first control's dropping is still on. It has to take
        // the dropper over, not switch it off, hence the check after both clicks.
        for (QObject *controls : {first.get(), second.get()}) {
            QObject *dropper = controls->findChild<QObject *>(QStringLiteral("dropperButton"));
            QVERIFY(dropper);
            QVERIFY(QMetaObject::invokeMethod(dropper, "clicked"));
            QVERIFY(window.mainView()->isColourDropping());
        }
        QSignalSpy edited(second.get(), SIGNAL(edited(QColor)));
        emit window.mainView()->colourPicked(QVariant(QColor(12, 180, 90)));
        QCOMPARE(second->findChild<QObject *>(QStringLiteral("colourPicker"))->property("colour").value<QColor>(),
                 QColor(12, 180, 90));
        QCOMPARE(edited.count(), 1);
        // The first control started a drop too but was displaced, so it still has the colour it
        // was created with.
        QCOMPARE(first->findChild<QObject *>(QStringLiteral("colourPicker"))->property("colour").value<QColor>(),
                 start);
        // Dropping holds an application-wide override cursor, which would otherwise stay on after
        // this window.
        window.mainView()->setColourDropping(false);
    }

    // Without a readable screen the dropper picks from the image under the
    // pointer and says so.
    void unreadableScreenPicksFromTheImage()
    {
        fixture::Window window;
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The fill is opaque ARGB, so the pick at the centre (32, 24) of the 64 x 48 image must
        // give red 0x33, green 0x66 and blue 0xcc.
        window.addProject(fixture::makeProject(64, 48, 0xff3366cc));
        QSignalSpy picked(&window, &Daubrick::colourPicked);
        ImageCanvas *canvas = window.imageCanvas();
        QVERIFY(canvas);
        const float centre[2] = {32, 24};
        const QPoint global = canvas->mapToGlobal(QPointF(canvas->mapToView(centre))).toPoint();
        QCursor::setPos(global);
        if (QCursor::pos() != global)
            QSKIP("this platform does not move the pointer");
        // An invalid colour stands for a screen that could not be read. The window then has to
        // find the pixel from the pointer's position, which is why the pointer was moved first.
        emit window.mainView()->colourPicked(QVariant(QColor()));
        QVERIFY(window.tip().contains(QStringLiteral("image only")));
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).value<QColor>(), QColor(0x33, 0x66, 0xcc));
    }

    // The dialog edits the property live; only Accept keeps the change, and
    // a property that holds no colour shows no dialog.
    void dialogEditsAProperty_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("accept") << "textColour" << 1 << true << QColor(200, 10, 10);
        QTest::newRow("cancel restores") << "textColour" << 0 << true << QColor(0, 0, 255);
        // Asking for a colour from align must leave the tool alone even though the answer would be
        // accept: the text colour stays blue and the dialog count stays 0.
        QTest::newRow("not a colour") << "align" << 1 << false << QColor(0, 0, 255);
    }
    void dialogEditsAProperty()
    {
        QFETCH(QString, property);
        QFETCH(int, result);
        QFETCH(bool, shown);
        QFETCH(QColor, expected);
        fixture::Window window;
        TextTool tool;
        tool.setTextColour(QColor(0, 0, 255));
        QColor seenLive;
        // Runs in place of the user while the dialog is open. The tool's colour is read straight
        // after the controller's is set, which proves the edit is live before any answer; the
        // returned number is then the dialog's result.
        fixture::DialogAnswers answers([&](QObject *controller) {
            controller->setProperty("colour", QColor(200, 10, 10));
            seenLive = tool.textColour();
            return result;
        });
        window.pickColourFromDialog(&tool, property);
        QCOMPARE(answers.shown, shown ? 1 : 0);
        if (shown)
            QCOMPARE(seenLive, QColor(200, 10, 10));
        QCOMPARE(tool.textColour(), expected);
        // With no object there is nothing to edit; the call only has to return.
        window.pickColourFromDialog(nullptr, property);
    }

    void fonts()
    {
        fixture::Window window;
        const QStringList families = window.fontFamilies();
        QVERIFY(!families.isEmpty());
        // The index counts from 0 in the order of fontFamilies(), so the last name gives the size
        // less one, and an unknown name gives -1.
        QCOMPARE(window.fontFamilyIndex(families.last()), int(families.size()) - 1);
        QCOMPARE(window.fontFamilyIndex(QStringLiteral("No Such Family 42")), -1);
        QStringList standard;
        for (int size : QFontDatabase::standardSizes())
            standard << QString::number(size);
        // An unknown family falls back to Qt's standard sizes, as text and in the same order.
        QCOMPARE(window.fontSizes(QStringLiteral("No Such Family 42"), QStringLiteral("Regular")), standard);
        // From here on the test needs Liberation Sans installed, with its Regular and Bold styles.
        const QString family = QStringLiteral("Liberation Sans");
        QVERIFY(window.fontStyles(family).contains(QStringLiteral("Bold")));
        QVERIFY(window.fontIsBold(family, QStringLiteral("Bold")));
        QVERIFY(!window.fontIsItalic(family, QStringLiteral("Bold")));
        QCOMPARE(window.fontStyleWeight(family, QStringLiteral("Bold")), TextTool::boldWeight);
        QCOMPARE(window.fontStyleWeight(family, QStringLiteral("Regular")), TextTool::normalWeight);
    }
};

QTEST_MAIN(TestColourPicking)

} // namespace tst_colourpicking

#include "tst_colourpicking.moc"
