// The filter menus follow the filter registry: an entry whose class nobody
// has registered is left out and an empty submenu hidden; once registered,
// the entry appears in its place. The program registers every filter at
// start-up, so this test keeps a registry of its own making.
#include "WindowFixture.h"

#include "Filter.h"
#include "FilterAction.h"
#include "FilterRegistry.h"
#include "MainWindowForm.h"

#include <QAction>
#include <QMenu>
#include <QTest>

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
};

QTEST_MAIN(TestFilterMenus)
#include "tst_filtermenus.moc"
