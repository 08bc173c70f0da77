/*
 * Checks the object that holds a brush's parameters: what its setters store, when they signal, and
 * what they do with the tip and the paper texture. Setters bring a value into range first and
 * compare it with the current one afterwards, so a value that clamps to the current one is silent.
 * Choosing an image tip builds a chain of square mip levels, while the built-in tips tested here
 * bring a hardness instead. Tips come from the preset manager and textures from a use-counted
 * cache; both are singletons that have to exist before a settings object is made.
 */
#include "BrushPresets.h"
#include "BrushSettings.h"
#include "ImageSurface.h"
#include "TextureCache.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

#include <limits>

namespace tst_brushsettings {

class TestBrushSettings : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so tips defined by one row do
    // not reach the next.
    void init()
    {
        TextureCache::createInstance();
        BrushPresetManager::createInstance();
    }
    void cleanup()
    {
        // Torn down in the reverse order of init(). The settings are locals of the test functions,
        // so they are gone before either singleton.
        BrushPresetManager::destroyInstance();
        TextureCache::destroyInstance();
    }

    void defaults()
    {
        BrushSettings s;
        QCOMPARE(s.size(), 16.0f);
        QCOMPARE(s.spacing(), 0.15f);
        QCOMPARE(s.flow(), 1.0f);
        QCOMPARE(s.hardness(), 1.0f);
        QCOMPARE(s.baseCol(), QColor(0, 0, 0, 255));
        QCOMPARE(s.brushDab(), BrushPresetManager::instance()->dab(0));
        // The default tip is computed from the hardness rather than taken from an image, so it has
        // no mip levels.
        QVERIFY(s.dabMips().isEmpty());
        QVERIFY(!s.surfaceTexture());
    }

    // Values from outside land in the property's range; enumeration values
    // outside their enumeration fall back to the default.
    void clamps_data()
    {
        // Properties are set by name through the meta-object, which lets one test body serve
        // setters of different types.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("size low") << QByteArray("size") << QVariant(0.5f) << QVariant(1.0f);
        QTest::newRow("size high") << QByteArray("size") << QVariant(800.0f) << QVariant(500.0f);
        // NaN compares false with both limits, so clamping alone would let it through; the default
        // 16 is stored instead.
        QTest::newRow("size NaN") << QByteArray("size") << QVariant(nan) << QVariant(16.0f);
        QTest::newRow("spacing low") << QByteArray("spacing") << QVariant(0.0f) << QVariant(0.01f);
        QTest::newRow("spacing high") << QByteArray("spacing") << QVariant(20.0f) << QVariant(10.0f);
        QTest::newRow("opacity") << QByteArray("opacity") << QVariant(3.0f) << QVariant(1.0f);
        QTest::newRow("hardness") << QByteArray("hardness") << QVariant(-1.0f) << QVariant(0.0f);
        QTest::newRow("flow") << QByteArray("flow") << QVariant(7.0f) << QVariant(1.0f);
        QTest::newRow("smudge") << QByteArray("smudge") << QVariant(-0.5f) << QVariant(0.0f);
        QTest::newRow("posScatter") << QByteArray("posScatter") << QVariant(9.0f) << QVariant(1.0f);
        QTest::newRow("surfaceHeight") << QByteArray("surfaceHeight") << QVariant(2.0f) << QVariant(1.0f);
        // Angles have no range: 400 is neither clamped nor wrapped to 40. Only a value that is not
        // finite is replaced.
        QTest::newRow("angle kept") << QByteArray("angle") << QVariant(400.0f) << QVariant(400.0f);
        QTest::newRow("angle infinite") << QByteArray("angle") << QVariant(std::numeric_limits<float>::infinity())
                                        << QVariant(0.0f);
        QTest::newRow("blend mode in") << QByteArray("blendMode") << QVariant(19) << QVariant(19);
        // 19 is the last blend mode, so 20 falls back to 0 instead of being clamped to 19.
        QTest::newRow("blend mode out") << QByteArray("blendMode") << QVariant(20) << QVariant(0);
        QTest::newRow("blend mode negative") << QByteArray("blendMode") << QVariant(-1) << QVariant(0);
        QTest::newRow("controller in") << QByteArray("sizeControl") << QVariant(4) << QVariant(4);
        // Controllers run up to 4, as the row before shows, and 5 falls back to 0.
        QTest::newRow("controller out") << QByteArray("flowControl") << QVariant(5) << QVariant(0);
        QTest::newRow("surface type out") << QByteArray("surfaceType") << QVariant(4) << QVariant(0);
    }
    void clamps()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        BrushSettings s;
        if (property == "blendMode" || property == "flowControl")
            s.setProperty(property, 2); // a value the fallback must replace
        s.setProperty(property, value);
        const QVariant read = s.property(property);
        // The type of the expected value picks the comparison: floats are compared with QCOMPARE's
        // relative tolerance, enumerations as plain integers.
        if (stored.typeId() == QMetaType::Float)
            QCOMPARE(read.toFloat(), stored.toFloat());
        else
            QCOMPARE(read.toInt(), stored.toInt());
    }

    void notifications()
    {
        BrushSettings s;
        QSignalSpy size(&s, &BrushSettings::sizeChanged);
        QSignalSpy param(&s, &BrushSettings::paramChanged);
        QSignalSpy controller(&s, &BrushSettings::controllerChanged);
        // 16 is the default size, so this call changes nothing and must not signal.
        s.setSize(16.0f);
        s.setSize(500.0f);
        s.setSize(600.0f); // clamps to the current size
        QCOMPARE(size.count(), 1);
        QCOMPARE(param.count(), 1);
        s.setSizeControl(BrushSettings::Pressure);
        s.setSizeControl(BrushSettings::Pressure);
        QCOMPARE(controller.count(), 1);

        // With notification off the setters still store their values, but the spies see nothing of
        // it. The two paramChanged counted at the end come from the size and the controller above.
        s.setNotify(false);
        s.setSize(20.0f);
        s.setBaseCol(Qt::red);
        QCOMPARE(s.size(), 20.0f);
        QCOMPARE(s.baseCol(), QColor(Qt::red));
        QCOMPARE(size.count(), 1);
        QCOMPARE(param.count(), 2);
    }

    void kiss()
    {
        KissRandom r;
        // A generator that was not seeded starts from a fixed state, so its first number is known.
        QCOMPARE(r.nextInt(), 3574082814u);
        KissRandom f;
        // next() is the same draw divided by 2^32, here about 0.832.
        QCOMPARE(f.next(), float(3574082814.0 / 4294967296.0));

        BrushSettings a;
        BrushSettings b;
        // Equal seeds must give equal series in two separate settings objects.
        a.seedRandom(1234);
        b.seedRandom(1234);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(a.smudgeParam.random.next(), b.smudgeParam.random.next());
        // The parameters are seeded alike but keep separate generators: if these two shared one,
        // the second call would return the following number.
        QCOMPARE(a.sizeParam.random.nextInt(), a.flowParam.random.nextInt());
        KissRandom fresh;
        // Shows that seeding replaced the fixed starting state; the comparisons above would also
        // hold if seedRandom() did nothing.
        QVERIFY(a.colourParam.random.nextInt() != fresh.nextInt());
    }

    void proceduralTipSetsHardness()
    {
        BrushSettings s;
        QSignalSpy dab(&s, &BrushSettings::brushDabChanged);
        QSignalSpy hardness(&s, &BrushSettings::hardnessChanged);
        // Dab 2 is a built-in tip with hardness 0.3, and choosing it by its id text writes that
        // into the settings with one signal for the tip and one for the hardness.
        s.setBrush(BrushPresetManager::instance()->dab(2)->idString());
        QCOMPARE(s.hardness(), 0.3f);
        QCOMPARE(hardness.count(), 1);
        QCOMPARE(dab.count(), 1);
    }

    // A tip id that names no tip selects the default tip.
    void unknownTipFallsBack()
    {
        BrushSettings s;
        // Starts from another tip, so that the fallback has something to change.
        s.setBrush(BrushPresetManager::instance()->dab(5)->id);
        s.setBrush(QUuid::createUuid());
        QCOMPARE(s.brushDab(), BrushPresetManager::instance()->dab(0));
        // The fallback is a full tip change: the default tip's own hardness comes with it.
        QCOMPARE(s.hardness(), 1.0f);
        s.setBrush(QStringLiteral("not an id"));
        QCOMPARE(s.brushDab(), BrushPresetManager::instance()->dab(0));
    }

    void mipChain_data()
    {
        QTest::addColumn<QSize>("tip");
        QTest::addColumn<QList<int>>("sides");
        // The longer side gives the first level, then each level is half the last, rounded down.
        // The chain stops at 3 because 3 / 2 = 1 is below the smallest side of 2; for the same
        // reason a 1 x 1 tip has no levels.
        QTest::newRow("100 x 60") << QSize(100, 60) << QList<int> {100, 50, 25, 12, 6, 3};
        QTest::newRow("60 x 100") << QSize(60, 100) << QList<int> {100, 50, 25, 12, 6, 3};
        QTest::newRow("2 x 2") << QSize(2, 2) << QList<int> {2};
        QTest::newRow("1 x 1") << QSize(1, 1) << QList<int> {};
    }
    void mipChain()
    {
        QFETCH(QSize, tip);
        QFETCH(QList<int>, sides);
        ImageSurfaceBase source(tip.width(), tip.height());
        source.fill(0xff000000u);
        BrushDabSurface *dab = BrushPresetManager::instance()->defineDab(&source);
        BrushSettings s;
        s.setHardness(0.4f);
        s.setBrush(dab->id);
        // An image tip leaves the hardness alone, unlike a built-in one.
        QCOMPARE(s.hardness(), 0.4f);
        QList<int> got;
        for (const ImageSurfaceBase *m : s.dabMips()) {
            QCOMPARE(m->width(), m->height());
            got.append(m->width());
        }
        QCOMPARE(got, sides);
        if (tip == QSize(100, 60)) {
            // The tip sits undistorted in the middle of a white square.
            const ImageSurfaceBase *level0 = s.dabMips().first();
            // The 60 rows of the tip are centred in 100, so (100 - 60) / 2 = 20 rows above and
            // below stay white and rows 20 to 79 are black. The probes at 78 and 81 keep clear of
            // the border itself.
            QCOMPARE(level0->pixelAt(50, 2) & 0xffu, 255u);
            QCOMPARE(level0->pixelAt(50, 50) & 0xffu, 0u);
            QCOMPARE(level0->pixelAt(50, 78) & 0xffu, 0u);
            QCOMPARE(level0->pixelAt(50, 81) & 0xffu, 255u);
        }
    }

    // The mip levels are freed only after the owner of a dab queue was told.
    void tipChangeWarnsFirst()
    {
        ImageSurfaceBase source(32, 32);
        BrushSettings s;
        s.setBrush(BrushPresetManager::instance()->defineDab(&source)->id);
        // 32, 16, 8, 4 and 2 make five levels.
        QCOMPARE(s.dabMips().size(), 5);
        // Stays at -1 if the signal never comes, which tells that case apart from a signal sent
        // after the levels are gone.
        int levelsWhenWarned = -1;
        connect(&s, &BrushSettings::tipAboutToBeFreed, this, [&] { levelsWhenWarned = int(s.dabMips().size()); });
        s.setBrush(QUuid());
        QCOMPARE(levelsWhenWarned, 5);
        QVERIFY(s.dabMips().isEmpty());
    }

    // Paper is among the test's resources, rough paper is not.
    void surfaceTexture()
    {
        BrushSettings s;
        QSignalSpy texture(&s, &BrushSettings::surfaceTextureChanged);
        const QString paper = BrushSettings::texturePath(BrushSettings::Paper);
        s.setSurfaceType(BrushSettings::Paper);
        QVERIFY(s.surfaceTexture());
        QVERIFY(s.surfaceTexture()->wrapMode());
        QCOMPARE(s.surfaceTexture()->pixelAt(9, 0) & 0xffu, 32u);
        // The settings hold one use of the cached texture, and give it back when the type changes.
        QCOMPARE(TextureCache::instance()->useCount(paper), 1);
        s.setSurfaceType(BrushSettings::RoughPaper);
        // A texture that cannot be loaded leaves none at all, rather than the previous one.
        QVERIFY(!s.surfaceTexture());
        QCOMPARE(TextureCache::instance()->useCount(paper), 0);
        s.setSurfaceType(BrushSettings::Paper);
        s.setSurfaceType(BrushSettings::NoTexture);
        QVERIFY(!s.surfaceTexture());
        QCOMPARE(TextureCache::instance()->useCount(paper), 0);
        // Each of the four type changes signals once, including the one whose texture is missing.
        QCOMPARE(texture.count(), 4);
    }
};

QTEST_MAIN(TestBrushSettings)

} // namespace tst_brushsettings

#include "tst_brushsettings.moc"
