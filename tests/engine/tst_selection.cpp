/*
 * Checks that a Selection keeps its mask, its bounds and its clear flag in step through resizes,
 * selecting, clearing and direct pixel writes. Most cases build a selection, attach a SignalLog,
 * make one change, then compare the state and the signals it produced. Pixels written through
 * mask() bypass the selection, so its stored bounds stay stale until updateBounds() or resize()
 * runs. Asking for the mask can itself allocate it, so the allocation cases take their byte counts
 * before the first call to mask().
 */
#include <QtTest>
#include "TestMain.h"

#include "ImageSurface.h"
#include "Selection.h"

#include <thread>
#include <vector>

namespace tst_selection {

namespace {

// The bounds of a selection with nothing in it. QRect corners are inclusive, so a far corner at -1
// gives width and height 0. QCOMPARE compares the corners, so an empty rectangle at another
// position would not match.
const QRect none(QPoint(0, 0), QPoint(-1, -1));

// Records the selection's signals in the order they arrive.
struct SignalLog
{
    QStringList names;
    // The lambdas hold this and are connected without a context object, so the log must not be
    // copied or destroyed while signals can still come. The tests declare it after the selection,
    // in the same scope.
    explicit SignalLog(Selection &s)
    {
        QObject::connect(&s, &Selection::selectionChanged, [this] { names << "selection"; });
        QObject::connect(&s, &Selection::isClearChanged, [this] { names << "isClear"; });
    }
    // Compares the whole list, so a missing, repeated or swapped signal fails. Names pile up from
    // one change to the next, so clear them before checking another one.
    bool bothOnce() const { return names == QStringList{"selection", "isClear"}; }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    void newSelectionIsClearAndEmpty();
    void resizeGivesUnselectedMask();
    void selectAllAndClear();
    void updateBounds_data();
    void updateBounds();
    void resizeKeepsPixelsOverImage();
    void resizeFailureKeepsMask();
    void isUniform();
    void emptyMaskIsMadeWhenFirstAsked();
    void emptyMaskFollowsResizes_data();
    void emptyMaskFollowsResizes();
    void emptyMaskIsMadeOnceForManyThreads();
};

void TestSelection::newSelectionIsClearAndEmpty()
{
    Selection s;
    QVERIFY(s.isClear());
    QCOMPARE(s.bounds(), none);
    QCOMPARE(s.mask()->size(), QSize(0, 0));
    QVERIFY(s.mask()->isMonochrome());
    QVERIFY(!s.mask()->isResizable());
    // Opaque black is the unselected value.
    QCOMPARE(s.mask()->defaultPixel(), 0xff000000u);
    QCOMPARE(s.property("isClear").toBool(), true);

    // A mask with no pixels has nothing to select.
    SignalLog log(s);
    // The call still announces itself with both signals although the state stays the same.
    s.selectAll();
    QVERIFY(s.isClear());
    QCOMPARE(s.bounds(), none);
    QVERIFY(log.bothOnce());
}

void TestSelection::resizeGivesUnselectedMask()
{
    Selection s;
    SignalLog log(s);
    // The selection was clear before and stays clear, yet isClearChanged is expected too: it marks
    // an operation, not a change of value.
    s.resize(QRect(0, 0, 100, 50));
    QCOMPARE(s.mask()->bounds(), QRect(0, 0, 100, 50));
    QVERIFY(s.isUniform(0xff000000u));
    QVERIFY(s.isClear());
    QVERIFY(log.bothOnce());
    QVERIFY(!s.mask()->isResizable());
}

void TestSelection::selectAllAndClear()
{
    Selection s;
    s.resize(QRect(0, 0, 100, 50));
    SignalLog log(s);
    s.selectAll();
    QCOMPARE(s.bounds(), QRect(0, 0, 100, 50));
    QVERIFY(!s.isClear());
    QVERIFY(s.isUniform(0xffffffffu));
    QVERIFY(log.bothOnce());

    log.names.clear();
    s.clear();
    QVERIFY(s.isClear());
    QCOMPARE(s.bounds(), none);
    QVERIFY(s.isUniform(0xff000000u));
    QVERIFY(log.bothOnce());

    // Signals come even when nothing changes.
    log.names.clear();
    s.clear();
    QVERIFY(log.bothOnce());
}

// A pixel counts as selected when its lowest byte is not zero; the three higher bytes have no say.
// That is why 0xff000001 is enough to set the bounds while 0x00ffff00 is not.
void TestSelection::updateBounds_data()
{
    QTest::addColumn<unsigned int>("background");
    QTest::addColumn<QList<QPoint>>("marks");
    QTest::addColumn<unsigned int>("markValue");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("one faint pixel") << 0xff000000u << QList<QPoint>{{10, 20}} << 0xff000001u
                                     << QRect(10, 20, 1, 1);
    QTest::newRow("low byte zero is unselected") << 0x00ffff00u << QList<QPoint>{} << 0u << none;
    QTest::newRow("high bytes ignored") << 0xff000000u << QList<QPoint>{{3, 3}} << 0x00ffff00u << none;
    // The marks' x values run from 5 to 60 and their y values from 2 to 44. No single mark touches
    // all four edges, so each edge has to be found separately.
    QTest::newRow("spread") << 0xff000000u << QList<QPoint>{{30, 2}, {5, 40}, {60, 44}, {7, 7}}
                            << 0xff808080u << QRect(QPoint(5, 2), QPoint(60, 44));
    QTest::newRow("corners") << 0xff000000u << QList<QPoint>{{0, 0}, {63, 47}} << 0xffffffffu
                             << QRect(0, 0, 64, 48);
    QTest::newRow("one row") << 0xff000000u << QList<QPoint>{{40, 9}, {12, 9}} << 0xffffffffu
                             << QRect(QPoint(12, 9), QPoint(40, 9));
}

void TestSelection::updateBounds()
{
    QFETCH(unsigned int, background);
    QFETCH(QList<QPoint>, marks);
    QFETCH(unsigned int, markValue);
    QFETCH(QRect, expected);
    Selection s;
    s.resize(QRect(0, 0, 64, 48));
    // Makes isClear() false first, so the check after computeBounds() can show that the query left
    // the flag alone even in rows whose result is empty.
    s.selectAll();
    // Fills the mask behind the selection's back; the bounds it has stored still cover all 64 x 48
    // pixels.
    s.mask()->fill(background);
    for (const QPoint &p : marks)
        *s.mask()->pixelPtr(p.x(), p.y()) = markValue;
    QCOMPARE(s.computeBounds(), expected);
    QVERIFY(!s.isClear()); // a query changes nothing
    SignalLog log(s);
    s.updateBounds();
    QCOMPARE(s.bounds(), expected);
    QCOMPARE(s.isClear(), expected.isEmpty());
    QVERIFY(log.bothOnce());
}

void TestSelection::resizeKeepsPixelsOverImage()
{
    Selection s;
    s.resize(QRect(0, 0, 100, 50));
    *s.mask()->pixelPtr(0, 0) = 0xffffffffu;
    *s.mask()->pixelPtr(99, 49) = 0xffffffffu;
    // The rectangle is given in the old mask's coordinates, and its top left becomes the new (0,
    // 0). Starting at (-10, -5) moves old (0, 0) to (10, 5) and old (99, 49) to (109, 54). Added
    // pixels are unselected.
    s.resize(QRect(-10, -5, 120, 60));
    QCOMPARE(s.mask()->bounds(), QRect(0, 0, 120, 60));
    QCOMPARE(s.mask()->pixelAt(10, 5), 0xffffffffu);
    QCOMPARE(s.mask()->pixelAt(0, 0), 0xff000000u);
    // resize() works the bounds out from the pixels, so the two written directly are found without
    // a call to updateBounds().
    QCOMPARE(s.bounds(), QRect(QPoint(10, 5), QPoint(109, 54)));

    // Cropping away the right part drops the pixel there.
    s.resize(QRect(5, 0, 50, 60));
    QCOMPARE(s.mask()->bounds(), QRect(0, 0, 50, 60));
    // Moving the origin by 5 brings the first pixel from (10, 5) to (5, 5). The other would land
    // at x = 104, past the new width of 50.
    QCOMPARE(s.bounds(), QRect(5, 5, 1, 1));
}

void TestSelection::resizeFailureKeepsMask()
{
    Selection s;
    s.resize(QRect(0, 0, 8, 8));
    s.selectAll();
    SignalLog log(s);
    // At four bytes a pixel this mask would need 40,000,000,000 bytes. The refused resize leaves
    // pixels and bounds alone but still sends both signals.
    s.resize(QRect(0, 0, 100000, 100000));
    QCOMPARE(s.mask()->bounds(), QRect(0, 0, 8, 8));
    QCOMPARE(s.bounds(), QRect(0, 0, 8, 8));
    QVERIFY(log.bothOnce());
}

void TestSelection::isUniform()
{
    Selection s;
    QVERIFY(s.isUniform(0xff000000u)); // an empty mask compares its default pixel
    QVERIFY(!s.isUniform(0xffffffffu));
    s.resize(QRect(0, 0, 5, 5));
    s.selectAll();
    *s.mask()->pixelPtr(4, 4) = 0xfffffffeu; // all 32 bits count
    // The one differing pixel is the last of the 25 and is off by a single low bit, so a check
    // that stopped early or looked at alpha alone would miss it.
    QVERIFY(!s.isUniform(0xffffffffu));
}

// A resize that leaves nothing selected allocates no mask: everything the
// selection answers for it is known without one, and the mask is made, all
// unselected, the first time someone asks for it.
void TestSelection::emptyMaskIsMadeWhenFirstAsked()
{
    Selection s;
    // Read after the selection is built, so whatever an empty selection holds itself is not
    // counted. The counter is static and covers other surfaces too, so no others may be made or
    // freed before the comparisons.
    const qint64 before = ImageSurfaceBase::allocatedBytes64();
    SignalLog log(s);
    s.resize(QRect(0, 0, 300, 200));
    QVERIFY(log.bothOnce());
    QVERIFY(s.isClear());
    QCOMPARE(s.bounds(), none);
    QCOMPARE(s.computeBounds(), none);
    QVERIFY(s.isUniform(0xff000000u));
    QVERIFY(!s.isUniform(0xffffffffu));
    log.names.clear();
    s.clear();
    QVERIFY(log.bothOnce());
    // Has to come before the first mask() call, which would allocate.
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before);

    ImageSurfaceBase *mask = s.mask();
    // Four bytes for each of 300 x 200 pixels, 240,000 in all.
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before + 300 * 200 * 4);
    QCOMPARE(mask->bounds(), QRect(0, 0, 300, 200));
    QVERIFY(!mask->isResizable());
    QVERIFY(mask->isMonochrome());
    QVERIFY(s.isUniform(0xff000000u));
    // Asking again returns the same surface, so a caller's earlier pointer still matches.
    QCOMPARE(s.mask(), mask);

    // Selecting everything makes the mask too.
    Selection all;
    all.resize(QRect(0, 0, 30, 20));
    all.selectAll();
    QCOMPARE(all.bounds(), QRect(0, 0, 30, 20));
    QVERIFY(all.isUniform(0xffffffffu));
}

// Each row resizes a selection that never had its mask made, then asks for
// the mask; the result is what the first resize made eagerly would give.
void TestSelection::emptyMaskFollowsResizes_data()
{
    QTest::addColumn<QList<QRect>>("resizes");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("grown off the origin") << QList<QRect>{{0, 0, 40, 30}, {-10, -5, 60, 50}} << QSize(60, 50);
    QTest::newRow("cropped") << QList<QRect>{{0, 0, 40, 30}, {5, 5, 10, 10}} << QSize(10, 10);
    // A zero width is a valid size and the height of 30 is kept; a negative width in the next row
    // is refused and leaves 40 x 30.
    QTest::newRow("to nothing") << QList<QRect>{{0, 0, 40, 30}, {0, 0, 0, 30}} << QSize(0, 30);
    QTest::newRow("negative is refused") << QList<QRect>{{0, 0, 40, 30}, {0, 0, -5, 30}} << QSize(40, 30);
    QTest::newRow("nothing, then a size") << QList<QRect>{{0, 0, 0, 0}, {0, 0, 8, 9}} << QSize(8, 9);
    QTest::newRow("too large keeps the last size")
        << QList<QRect>{{0, 0, 8, 8}, {0, 0, 100000, 100000}} << QSize(8, 8);
    // With no earlier size to fall back on, the selection keeps the 0 x 0 it was created with.
    QTest::newRow("too large at first stays without pixels") << QList<QRect>{{0, 0, 100000, 100000}} << QSize(0, 0);
}

void TestSelection::emptyMaskFollowsResizes()
{
    QFETCH(QList<QRect>, resizes);
    QFETCH(QSize, expected);
    Selection s;
    for (const QRect &r : resizes)
        s.resize(r);
    QVERIFY(s.isClear());
    // The first mask() call of the test, so all the resizes were applied without pixels. The mask
    // starts at (0, 0) even when the last rectangle did not.
    QCOMPARE(s.mask()->bounds(), QRect(QPoint(0, 0), expected));
    QVERIFY(s.isUniform(0xff000000u));
    // Asked again because making the mask must not make the selection look used.
    QVERIFY(s.isClear());
}

// Filter tiles ask for the mask from the pool's threads at once.
void TestSelection::emptyMaskIsMadeOnceForManyThreads()
{
    Selection s;
    s.resize(QRect(0, 0, 64, 64));
    const qint64 before = ImageSurfaceBase::allocatedBytes64();
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<ImageSurfaceBase *> seen(6, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&s, &seen, i] { seen[i] = s.mask(); });
    // The joins must come before seen is read; they make the threads' writes visible here.
    for (std::thread &t : threads)
        t.join();
    for (ImageSurfaceBase *mask : seen)
        QCOMPARE(mask, s.mask());
    QCOMPARE(s.mask()->size(), QSize(64, 64));
    // Room for exactly one mask, 16,384 bytes; a second one left allocated by a racing thread
    // would raise the count.
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before + 64 * 64 * 4);
}

QTEST_GUILESS_MAIN(TestSelection)

} // namespace tst_selection

#include "tst_selection.moc"
