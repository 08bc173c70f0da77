/*
 * Tests the brush preset manager and the objects it hands out: brush tips, presets captured from
 * brush settings, and pages that hold presets. The manager is a single shared instance, created
 * before each test and destroyed after it, so every test starts with just the built-in tips and no
 * pages. Presets refer to a tip by its id, and the manager turns that id back into a tip when a
 * preset is applied. Several tests use a QPointer to see whether an object handed over was
 * deleted.
 */
#include "BrushPresets.h"
#include "BrushSettings.h"
#include "ImageSurface.h"
#include "ObjectModel.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_brushpresets {

class TestBrushPresets : public QObject {
    Q_OBJECT
private slots:
    void init() { BrushPresetManager::createInstance(); }
    void cleanup() { BrushPresetManager::destroyInstance(); }

    void builtInTips()
    {
        BrushPresetManager *m = BrushPresetManager::instance();
        QCOMPARE(m->dabCount(), 6);
        // In index order, from hardest to softest. Other tests lean on this order, such as the
        // 0.15 expected after applying a preset that uses tip 3.
        const float hardness[] = {1.0f, 0.6f, 0.3f, 0.15f, 0.07f, 0.0f};
        for (int i = 0; i < 6; ++i) {
            BrushDabSurface *d = m->dab(i);
            QCOMPARE(d->hardness, hardness[i]);
            QCOMPARE(d->size(), 20.0f);
            QVERIFY(d->isProcedural());
            QCOMPARE(d->icon()->image().size(), QSize(48, 48));
            // Only the first tip has a null id, which makes it the default: looking up a null id
            // finds it, while an unknown id finds nothing.
            QCOMPARE(d->id.isNull(), i == 0);
        }
        QCOMPARE(m->findDab(QUuid()), m->dab(0));
        QVERIFY(!m->findDab(QUuid::createUuid()));
        // One past the last index gives null, as does asking for a page when there are none.
        QVERIFY(!m->dab(6));
        QVERIFY(!m->page(0));
        QCOMPARE(qobject_cast<ObjectModel *>(m->dabsObject())->count(), 6);
    }

    // An image tip is the source composited on white as grey; its icon fits
    // 48 pixels on the longer side.
    void imageTip()
    {
        ImageSurfaceBase source(100, 60);
        source.fill(0x80000000u); // half-transparent black
        BrushDabSurface *d = BrushPresetManager::instance()->defineDab(&source);
        QVERIFY(!d->isProcedural());
        QVERIFY(!d->id.isNull());
        // The size of an image tip is its longer side.
        QCOMPARE(d->size(), 100.0f);
        QCOMPARE(d->image->size(), QSize(100, 60));
        // Alpha 0x80 is 128 of 255, so black over white leaves 255 - 128 = 127, or 0x7f, in each
        // channel. The result is opaque.
        QCOMPARE(d->image->pixelAt(5, 5), 0xff7f7f7fu);
        // The longer side shrinks from 100 to 48 and the shorter in proportion: 60 x 0.48 is 28.8,
        // rounded to 29.
        QCOMPARE(d->icon()->image().size(), QSize(48, 29));
        QCOMPARE(BrushPresetManager::instance()->dabCount(), 7);
    }

    void duplicateTipIsDeleted()
    {
        BrushPresetManager *m = BrushPresetManager::instance();
        QSignalSpy changed(m, &BrushPresetManager::dabsChanged);
        QPointer<BrushDabSurface> twin = new BrushDabSurface(10.0f, 0.5f);
        // The id alone makes it a duplicate, since its size and hardness differ from those of tip
        // 2. The manager deletes the object it was handed and emits nothing, so a caller must not
        // use the pointer after adding it.
        twin->id = m->dab(2)->id;
        m->addDab(twin);
        QVERIFY(twin.isNull());
        QCOMPARE(m->dabCount(), 6);
        QCOMPARE(changed.count(), 0);
        m->addDab(new BrushDabSurface(10.0f, 0.5f));
        QCOMPARE(m->dabCount(), 7);
        QCOMPARE(changed.count(), 1);
    }

    // Capture stores every writable property; applying keeps the target's
    // colour, opacity and blend mode and leaves keys the map lacks alone.
    void captureAndApply()
    {
        BrushSettings source;
        source.setBrush(BrushPresetManager::instance()->dab(3)->id);
        source.setSize(42.0f);
        source.setBaseCol(QColor(255, 0, 0));
        source.setOpacity(0.5f);
        source.setBlendMode(3);
        source.setWrapEdges(true);
        source.setSizeControl(BrushSettings::Pressure);

        BrushPreset preset;
        preset.captureFrom(&source);
        // One entry per writable property, so this count has to be updated when BrushSettings
        // gains or loses one.
        QCOMPARE(preset.params.size(), 25);
        QCOMPARE(preset.dabId, BrushPresetManager::instance()->dab(3)->id);
        QCOMPARE(preset.size(), 42.0f);
        QCOMPARE(preset.settings()->size(), 42.0f);
        QCOMPARE(preset.dabSurface(), BrushPresetManager::instance()->dab(3));

        BrushSettings target;
        target.setBaseCol(QColor(0, 0, 255));
        target.setSurfaceHeight(0.25f);
        // With the key gone from the map, applying must leave the target's own 0.25 in place.
        preset.params.remove(QStringLiteral("surfaceHeight"));
        preset.applyTo(&target);
        QCOMPARE(target.size(), 42.0f);
        // The hardness of tip 3.
        QCOMPARE(target.hardness(), 0.15f);
        QCOMPARE(target.brushDab(), BrushPresetManager::instance()->dab(3));
        QVERIFY(target.wrapEdges());
        QCOMPARE(target.sizeControl(), BrushSettings::Pressure);
        // The source had red, 0.5 and 3 here. The target keeps the blue it was given and its
        // untouched opacity and blend mode.
        QCOMPARE(target.baseCol(), QColor(0, 0, 255));
        QCOMPARE(target.opacity(), 1.0f);
        QCOMPARE(target.blendMode(), 0);
        QCOMPARE(target.surfaceHeight(), 0.25f);
    }

    // A null id in a preset means the default tip and not "no change": applying it must move the
    // target from tip 4 back to tip 0.
    void defaultTipRoundTrips()
    {
        BrushSettings source;
        BrushPreset preset;
        preset.captureFrom(&source);
        QVERIFY(preset.dabId.isNull());
        BrushSettings target;
        target.setBrush(BrushPresetManager::instance()->dab(4)->id);
        preset.applyTo(&target);
        QCOMPARE(target.brushDab(), BrushPresetManager::instance()->dab(0));

        // Nothing was captured into this preset, so there is no size to read and it reports 0.
        BrushPreset empty;
        QCOMPARE(empty.size(), 0.0f);
    }

    void pages()
    {
        BrushPresetManager *m = BrushPresetManager::instance();
        QSignalSpy pagesChanged(m, &BrushPresetManager::pagesChanged);
        BrushPresetPage *page = m->newPage(QStringLiteral("Mine"));
        QCOMPARE(pagesChanged.count(), 1);
        QCOMPARE(m->page(0), page);
        QCOMPARE(page->name(), QStringLiteral("Mine"));

        QSignalSpy presetsChanged(page, &BrushPresetPage::presetsChanged);
        QSignalSpy nameChanged(page, &BrushPresetPage::nameChanged);
        // Setting the name it already has emits nothing, so the two calls give one signal.
        page->setName(QStringLiteral("Mine"));
        page->setName(QStringLiteral("Other"));
        QCOMPARE(nameChanged.count(), 1);

        auto *a = new BrushPreset;
        QPointer<BrushPreset> b = new BrushPreset;
        // A null preset is ignored without a signal, which is why three calls give a count of two.
        page->addPreset(nullptr);
        page->addPreset(a);
        page->addPreset(b);
        QCOMPARE(presetsChanged.count(), 2);
        QVERIFY(page->containsPreset(b));
        page->removePreset(b);
        // Removing a preset from its page also deletes it. The QPointer has become null, so the
        // next check asks the page about a null preset.
        QVERIFY(b.isNull());
        QVERIFY(!page->containsPreset(b));
        QCOMPARE(page->presetList(), QList<BrushPreset *> {a});
        QCOMPARE(presetsChanged.count(), 3);
    }
};

QTEST_MAIN(TestBrushPresets)

} // namespace tst_brushpresets

#include "tst_brushpresets.moc"
