// The filter menus follow the filter registry: an entry whose class nobody
// has registered is left out and an empty submenu hidden; once registered,
// the entry appears in its place. The program registers every filter at
// start-up, so this test keeps a registry of its own making until it checks
// the dialogs of every entry.
#include "WindowFixture.h"

#include "Filter.h"
#include "FilterAction.h"
#include "FilterRegistry.h"
#include "MainWindowForm.h"

#include <QAction>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_filtermenus {

using fixture::Window;

namespace {

class PassFilter : public PointFilter
{
public:
    PassFilter()
        : PointFilter(QStringLiteral("Pass"))
    {
    }
    bool supportsMonochrome() override { return true; }
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override { }
};

QStringList entries(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            texts << a->text();
    }
    return texts;
}

} // namespace

class TestFilterMenus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickFilterMenusTest"); }
    void cleanupTestCase() { deleteAllFilters(); }

    void unregisteredFiltersStayOutUntilRegistered()
    {
        registerFilterClass(QStringLiteral("SurfaceBlurFilter"), []() -> Filter * { return new PassFilter; });
        {
            Window window;
            QCOMPARE(entries(window.form()->menuBlur), QStringList {QStringLiteral("Surface Blur")});
            QVERIFY(entries(window.form()->menuDistort).isEmpty());
            QVERIFY(!window.form()->menuDistort->menuAction()->isVisible());
            QVERIFY(window.form()->menuBlur->menuAction()->isVisible());
        }
        registerFilterClass(QStringLiteral("PixelateFilter"), []() -> Filter * { return new PassFilter; });
        Window window;
        QCOMPARE(entries(window.form()->menuDistort), QStringList {QStringLiteral("Pixelate")});
        QVERIFY(window.form()->menuDistort->menuAction()->isVisible());
        QVERIFY(window.filterActions().contains(
            qobject_cast<FilterAction *>(window.form()->menuDistort->actions().value(0))));
    }

    // A filter's dialog is titled as the entry that opens it, whatever name
    // the filter keeps for its presets and history.
    void dialogsTakeTheirEntrysTitle()
    {
        registerFilterClasses();
        Window window;
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("app"), nullptr);
        QStringList wrong;
        int dialogs = 0;
        for (FilterAction *action : window.findChildren<FilterAction *>()) {
            Filter *filter = action->filter();
            if (!filter || filter->controls().isEmpty())
                continue;
            QQmlComponent component(&engine, qmlUrl(QStringLiteral("Qml/") + filter->controls()));
            std::unique_ptr<QObject> body(component.create());
            QVERIFY2(body, qPrintable(component.errorString()));
            QMetaObject::invokeMethod(body.get(), "setController", Q_ARG(QVariant, QVariant::fromValue(filter)));
            QString entry = action->text();
            entry.chop(3);
            const QString title = body->property("title").toString();
            if (title != entry)
                wrong << entry + QStringLiteral(" opens ") + title;
            ++dialogs;
        }
        QVERIFY(dialogs > 40);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestFilterMenus)

} // namespace tst_filtermenus

#include "tst_filtermenus.moc"
