/*
 * Checks per-channel pixel counts on small surfaces of one colour, where the expected numbers can
 * be worked out by hand. The tests compute over a whole surface or a stepped rectangle and read
 * the bins back. The display scale is tested apart, as a function of 256 counts with no surface.
 */
#include "Histogram.h"
#include "ImageSurface.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_histogram {

class TestHistogram : public QObject
{
    Q_OBJECT
private slots:
    // Pixels with alpha 0 are skipped whatever their colour, yet the signal is still sent once.
    void transparentSurfaceCountsNothing()
    {
        Histogram h;
        QSignalSpy changed(&h, &Histogram::histogramChanged);
        ImageSurfaceBase s(16, 16);
        s.fill(0x00ff8040);
        h.computeAll(&s);
        QCOMPARE(changed.count(), 1);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(h.scale(c), 0);
            const Histogram::Bins bins = h.bins(c);
            QVERIFY(std::all_of(bins.begin(), bins.end(), [](int v) { return v == 0; }));
        }
    }

    void opaqueRedFillsOneBinPerChannel()
    {
        Histogram h;
        ImageSurfaceBase s(10, 7);
        s.fill(0xffff0000);
        h.computeAll(&s);
        QCOMPARE(h.binValue(Histogram::Red, 255), 70);
        QCOMPARE(h.binValue(Histogram::Green, 0), 70);
        QCOMPARE(h.binValue(Histogram::Blue, 0), 70);
        QCOMPARE(h.binValue(Histogram::Luminance, 77), 70);
    }

    void stepVisitsEveryStepthPixel_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("visited");
        QTest::newRow("step 4 over 64x64") << QRect(0, 0, 64, 64) << 4 << 16 * 16;
        QTest::newRow("step 1 whole") << QRect(0, 0, 64, 64) << 1 << 64 * 64;
        // The rectangle spans -10 to 19 on both axes, and only 0 to 19 lies on the surface.
        QTest::newRow("clipped to surface") << QRect(-10, -10, 30, 30) << 1 << 20 * 20;
        QTest::newRow("unaligned start rounds up") << QRect(1, 1, 8, 8) << 4 << 1;
    }
    void stepVisitsEveryStepthPixel()
    {
        QFETCH(QRect, rect);
        QFETCH(int, step);
        QFETCH(int, visited);
        Histogram h;
        ImageSurfaceBase s(64, 64);
        // Opaque black puts each visited pixel into red bin 0, so that bin's count is the number
        // of visits.
        s.fill(0xff000000);
        h.compute(&s, StepRect(rect, step));
        QCOMPARE(h.binValue(Histogram::Red, 0), visited);
    }

    void displayScale_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<int>("scale");
        QList<int> flat(256, 9);
        QTest::newRow("all equal") << flat << 9;
        QList<int> sparse(256, 0);
        // The 235 zeros take sorted positions 0 to 234, so the averaged positions 200 to 234 see
        // none of the 21 peaks.
        for (int i = 0; i < 21; ++i)
            sparse[i] = 1000;
        QTest::newRow("235 zero bins") << sparse << 0;
        QList<int> ramp(256);
        for (int i = 0; i < 256; ++i)
            ramp[i] = i;
        // Positions 200..234 of the sorted ramp: mean 217.
        QTest::newRow("ramp") << ramp << 217;
    }
    void displayScale()
    {
        QFETCH(QList<int>, counts);
        QFETCH(int, scale);
        Histogram::Bins bins{};
        std::copy(counts.begin(), counts.end(), bins.begin());
        QCOMPARE(Histogram::displayScale(bins), scale);
    }

    void nullSurfaceChangesNothing()
    {
        Histogram h;
        ImageSurfaceBase s(4, 4);
        s.fill(0xffffffff);
        h.computeAll(&s);
        // Attached after the first computation, so it counts only signals from the null call.
        QSignalSpy changed(&h, &Histogram::histogramChanged);
        h.computeAll(nullptr);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(h.binValue(Histogram::Red, 255), 16);
    }
};

QTEST_GUILESS_MAIN(TestHistogram)

} // namespace tst_histogram

#include "tst_histogram.moc"
