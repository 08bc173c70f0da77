#include "ImageSurface.h"
#include "PatchSearchFill.h"
#include "TestCommands.h"

#include <QSet>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_patchsearchfill {

namespace {

// Stripes of a few colours, so that patches have something to match.
void paintStripes(ImageSurfaceBase *s, unsigned int seed)
{
    const QRect b = s->bounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x)
            *s->pixelPtr(x, y) = 0xff000000u | ((unsigned(x + 2 * y) * seed) % 7u) * 0x243648u;
}

QList<unsigned int> pixelsOf(const ImageSurfaceBase *s)
{
    return QList<unsigned int>(s->constPixels(), s->constPixels() + qsizetype(s->width()) * s->height());
}

std::unique_ptr<ImageSurfaceBase> surface(const QRect &r, unsigned int seed)
{
    auto s = std::make_unique<ImageSurfaceBase>(r);
    paintStripes(s.get(), seed);
    return s;
}

} // namespace

class TestPatchSearchFill : public QObject {
    Q_OBJECT
private slots:
    // The first fill of the process also builds the table of spots where
    // patches are compared, drawing from its own generator: the fills below
    // all come after it.
    void initTestCase()
    {
        auto src = surface(QRect(0, 0, 16, 16), 5);
        ImageSurfaceBase dst(8, 8);
        patchSearchFill(&dst, src.get(), nullptr, StepRect(0, 0, 7, 7));
    }

    // Sources with nothing to search, or a mask that keeps every pixel,
    // leave the destination alone and return at once.
    void nothingToFill_data()
    {
        QTest::addColumn<QRect>("source");
        QTest::addColumn<bool>("keepAll");
        QTest::newRow("empty source") << QRect(0, 0, 0, 0) << false;
        QTest::newRow("one-pixel source") << QRect(3, 4, 1, 1) << false;
        QTest::newRow("mask keeps everything") << QRect(0, 0, 40, 30) << true;
    }

    void nothingToFill()
    {
        QFETCH(QRect, source);
        QFETCH(bool, keepAll);
        const Watchdog watchdog(60);
        auto dst = surface(QRect(0, 0, 32, 24), 3);
        const auto before = pixelsOf(dst.get());
        auto src = surface(source, 5);
        ImageSurfaceBase mask(32, 24);
        mask.fill(0xffffffffu);
        patchSearchFill(dst.get(), src.get(), keepAll ? &mask : nullptr, StepRect(2, 2, 29, 21));
        QCOMPARE(pixelsOf(dst.get()), before);
    }

    // Every filled pixel is copied from the source, wherever the source
    // lies, and the same inputs give the same result.
    void fillsFromTheSource_data()
    {
        QTest::addColumn<QRect>("source");
        QTest::addColumn<int>("step");
        QTest::newRow("source at the origin") << QRect(0, 0, 40, 30) << 1;
        QTest::newRow("source far from the origin") << QRect(500, 300, 40, 30) << 1;
        QTest::newRow("narrow source") << QRect(-20, 7, 2, 25) << 1;
        QTest::newRow("stepped rectangle") << QRect(0, 0, 40, 30) << 4;
    }

    void fillsFromTheSource()
    {
        QFETCH(QRect, source);
        QFETCH(int, step);
        const Watchdog watchdog(60);
        auto src = surface(source, 5);
        const QList<unsigned int> sourcePixels = pixelsOf(src.get());
        const QSet<unsigned int> colours(sourcePixels.begin(), sourcePixels.end());
        QList<unsigned int> first;
        for (int run = 0; run < 2; ++run) {
            ImageSurfaceBase dst(32, 24);
            dst.fill(0xff0000ffu);
            patchSearchFill(&dst, src.get(), nullptr, StepRect(1, 1, 30, 22, step));
            const QRect filled = alignToStep(StepRect(1, 1, 30, 22, step), QRect(QPoint(1, 1), QPoint(30, 22)));
            for (int y = filled.top(); y <= filled.bottom(); y += step)
                for (int x = filled.left(); x <= filled.right(); x += step)
                    QVERIFY(colours.contains(dst.pixelAt(x, y)));
            QCOMPARE(dst.pixelAt(0, 0), 0xff0000ffu);
            if (run == 0)
                first = pixelsOf(&dst);
            else
                QCOMPARE(pixelsOf(&dst), first);
        }
    }
};

QTEST_MAIN(TestPatchSearchFill)

} // namespace tst_patchsearchfill

#include "tst_patchsearchfill.moc"
