// The real window as a new user first meets it: every tool of the tool bar
// in view at the large interface scales on a 1600 x 1000 screen, the option
// bars' texts at one size beside their controls, and a large image named on
// the command line fitted to the canvas as it is laid out.
#include "WindowFixture.h"

#include "ImageCanvas.h"
#include "Tool.h"
#include "ToolsModel.h"

#include <QFont>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <algorithm>

namespace tst_windowlayout {

using fixture::findItem;

namespace {

// Every text shown under the item.
void collectTexts(QQuickItem *item, QList<QQuickItem *> *texts)
{
    if (!item || !item->isVisible())
        return;
    if (item->inherits("QQuickText"))
        texts->append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectTexts(child, texts);
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The window at an interface scale, 1600 x 1000, holding a small project.
bool showAtScale(Daubrick &window, float scale)
{
    window.setUiScale(scale);
    window.addProject(fixture::makeProject(64, 64));
    window.setWindowState(Qt::WindowNoState);
    window.resize(1600, 1000);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickWindowLayoutTest"); }
    void cleanup() { appWindow = nullptr; }

    void everyToolInView_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("1.5") << 1.5f;
        QTest::newRow("2.0") << 2.0f;
    }

    void everyToolInView()
    {
        QFETCH(float, scale);
        fixture::Args args;
        Daubrick window(args.argc(), args.argv.data());
        QVERIFY(showAtScale(window, scale));
        QQuickItem *root = window.mainView()->rootObject();
        const QRectF view(0, 0, window.mainView()->width(), window.mainView()->height());
        QQuickItem *bar = findItem(root, QStringLiteral("toolBar"));
        QVERIFY(bar);
        const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        QVERIFY(view.contains(barRect));
        int shown = 0;
        for (int i = 0; i < window.tools()->count(); ++i) {
            auto *tool = qobject_cast<Tool *>(window.tools()->get(i));
            if (!tool->showInToolPanel())
                continue;
            QQuickItem *button = findItem(root, QStringLiteral("toolButton%1").arg(i));
            QVERIFY(button);
            const QRectF r = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            QVERIFY2(barRect.contains(r), qPrintable(tool->toolName()));
            ++shown;
        }
        QVERIFY(shown >= 18);
    }

    // The view is scaled as a whole, so every text of an option bar keeps
    // the unscaled layout's size; and the last control of the widest bar
    // stays clear of the brush panel's button.
    void optionBarsAtScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("lastControl");
        for (const float scale : {1.0f, 1.5f, 2.0f}) {
            const QByteArray at = QByteArray::number(scale);
            QTest::newRow("box select " + at) << scale << QStringLiteral("Box Select") << QStringLiteral("featherSlider");
            QTest::newRow("fx brush " + at) << scale << QStringLiteral("Fx Brush") << QStringLiteral("opacitySlider");
        }
    }
    void optionBarsAtScale()
    {
        QFETCH(float, scale);
        QFETCH(QString, tool);
        QFETCH(QString, lastControl);
        fixture::Args args;
        Daubrick window(args.argc(), args.argv.data());
        QVERIFY(showAtScale(window, scale));
        Tool *chosen = nullptr;
        for (int i = 0; i < window.tools()->count() && !chosen; ++i) {
            auto *t = qobject_cast<Tool *>(window.tools()->get(i));
            if (t->toolName() == tool)
                chosen = t;
        }
        QVERIFY(chosen);
        window.setTool(chosen);
        QQuickItem *root = window.mainView()->rootObject();
        QQuickItem *options = findItem(root, QStringLiteral("toolOptions"));
        QVERIFY(options);
        QQuickItem *control = nullptr;
        QTRY_VERIFY((control = findItem(options, lastControl)));

        QList<QQuickItem *> texts;
        collectTexts(options, &texts);
        QVERIFY(texts.size() >= 2);
        for (QQuickItem *text : std::as_const(texts)) {
            const QFont font = text->property("font").value<QFont>();
            QVERIFY2(font.pointSizeF() <= 9.0, qPrintable(text->property("text").toString()));
        }
        QQuickItem *brushes = findItem(root, QStringLiteral("brushPanelButton"));
        QVERIFY(brushes);
        if (brushes->isVisible())
            QVERIFY(sceneRect(control).right() < sceneRect(brushes).left());
        QVERIFY(sceneRect(control).right() <= window.mainView()->width());
    }

    // The window opens the file as it is first shown and is laid out at its
    // full size only afterwards (a window manager maximising it, say); the
    // view follows the canvas until the user zooms.
    void imageOpenedAtStartFitsTheCanvas()
    {
        QTemporaryDir dir;
        const QString path = fixture::writeImage(dir.filePath(QStringLiteral("large.png")), QSize(3000, 2000));
        QVERIFY(!path.isEmpty());
        fixture::Args args({QStringLiteral("daubrick"), path});
        Daubrick window(args.argc(), args.argv.data());
        window.setWindowState(Qt::WindowNoState);
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.project());
        ImageCanvas *canvas = window.imageCanvas();
        const float small = canvas->zoom();
        window.resize(1600, 1000);
        QTRY_VERIFY(canvas->fitScreenZoom() > small);
        QTRY_COMPARE(canvas->zoom(), std::min(canvas->fitScreenZoom(), 1.0f));

        canvas->setZoom(1.0f);
        window.resize(800, 600);
        QTRY_VERIFY(canvas->fitScreenZoom() < 0.25f);
        QCOMPARE(canvas->zoom(), 1.0f);
    }
};

QTEST_MAIN(TestWindowLayout)

} // namespace tst_windowlayout

#include "tst_windowlayout.moc"
