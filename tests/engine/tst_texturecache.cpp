/*
 * Checks that TextureCache loads each image once, shares the surface among its users, and frees it
 * when the last one releases it. A fresh cache is created before each test and destroyed after it,
 * so no counts carry over. Tests pair acquire with release and watch the use counts, the number of
 * textures and the bytes allocated by surfaces. The last test instead destroys the cache first and
 * then owns the surface itself.
 */
#include <QtTest>
#include "TestMain.h"

#include "ImageSurface.h"
#include "TextureCache.h"

namespace tst_texturecache {

// The images come from tst_texturecache.qrc (made by
// tools-dev/make_test_textures.py).
static const QString checkerPath = QStringLiteral(":/Textures/Images/Filters/Checker.png");
static const QString greyPath = QStringLiteral(":/Textures/Images/Filters/Grey.png");

class TestTextureCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void instanceLifecycle();
    void loadsResourceAsArgbSurface();
    void sharesAndCountsUsers();
    void unloadablePathsGiveNull_data();
    void unloadablePathsGiveNull();
    void releaseIgnoresNullAndStrangers();
    void surfaceOutlivesDestroyedCache();
};

// Qt Test calls this before each test function and again for each data row.
void TestTextureCache::init()
{
    TextureCache::createInstance();
}

void TestTextureCache::cleanup()
{
    // Some tests have already destroyed or replaced the instance by now, so this call must also
    // cope with there being none.
    TextureCache::destroyInstance();
}

void TestTextureCache::instanceLifecycle()
{
    TextureCache::destroyInstance();
    QVERIFY(!TextureCache::instance());
    TextureCache::createInstance();
    TextureCache *cache = TextureCache::instance();
    QVERIFY(cache);
    // A second create must keep the existing instance; replacing it would leave earlier pointers
    // dangling.
    TextureCache::createInstance();
    QCOMPARE(TextureCache::instance(), cache);
    QCOMPARE(cache->textureCount(), 0);
}

void TestTextureCache::loadsResourceAsArgbSurface()
{
    TextureCache *cache = TextureCache::instance();
    ImageSurfaceBase *checker = cache->acquire(checkerPath);
    QVERIFY(checker);
    QCOMPARE(checker->bounds(), QRect(0, 0, 4, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Each channel varies with the position, so swapped channels or rows show. The alpha
            // is straight: pixel (3, 2) is (130, 120, 35) with alpha 255 - 180 = 75, not scaled by
            // it.
            const unsigned int expected = qRgba(10 + 40 * x, 20 + 50 * y, 7 * (x + y), 255 - 30 * x * y);
            QCOMPARE(checker->pixelAt(x, y), expected);
        }
    }
    // Grey images become opaque grey, readable through the low byte.
    ImageSurfaceBase *grey = cache->acquire(greyPath);
    QVERIFY(grey);
    QCOMPARE(grey->pixelAt(1, 0), 0xff555555u);
    QCOMPARE(grey->pixelAt(0, 1), 0xffaaaaaau);
    cache->release(checker);
    cache->release(grey);
    QCOMPARE(cache->textureCount(), 0);
}

void TestTextureCache::sharesAndCountsUsers()
{
    TextureCache *cache = TextureCache::instance();
    const qint64 before = ImageSurfaceBase::allocatedBytes64();

    ImageSurfaceBase *a = cache->acquire(checkerPath);
    ImageSurfaceBase *b = cache->acquire(checkerPath);
    QVERIFY(a);
    QCOMPARE(b, a);
    QCOMPARE(cache->useCount(checkerPath), 2);
    // Two users cost one buffer of 4 x 3 pixels at 4 bytes each, 48 bytes.
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before + 4 * 3 * 4);

    // A user's wrap mode is seen by every user of the shared surface.
    a->setWrapMode(1);
    // On a 4 x 3 surface (4, 3) lies just past the corner and wraps to (0, 0).
    QCOMPARE(b->pixelAt(4, 3), b->pixelAt(0, 0));

    cache->release(a);
    QCOMPARE(cache->useCount(checkerPath), 1);
    QCOMPARE(b->pixelAt(1, 1), qRgba(50, 70, 14, 225)); // still alive (ASan would object)

    cache->release(b);
    QCOMPARE(cache->useCount(checkerPath), 0);
    QCOMPARE(cache->textureCount(), 0);
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before);

    // Loaded afresh: a new surface without the old user's settings.
    ImageSurfaceBase *c = cache->acquire(checkerPath);
    QVERIFY(c);
    QCOMPARE(c->wrapMode(), 0);
    QCOMPARE(cache->useCount(checkerPath), 1);
    cache->release(c);
}

void TestTextureCache::unloadablePathsGiveNull_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing resource") << QStringLiteral(":/Textures/Images/Filters/Missing.png");
    QTest::newRow("truncated file") << QStringLiteral(":/Textures/Images/Filters/Truncated.png");
    QTest::newRow("text named png") << QStringLiteral(":/Textures/Images/Filters/NotAnImage.png");
    QTest::newRow("empty path") << QString();
}

void TestTextureCache::unloadablePathsGiveNull()
{
    QFETCH(QString, path);
    TextureCache *cache = TextureCache::instance();
    // A texture in use shows that a failed load leaves other entries alone. The byte count is read
    // after it is loaded, so only the failures could change it.
    ImageSurfaceBase *held = cache->acquire(checkerPath);
    const qint64 before = ImageSurfaceBase::allocatedBytes64();

    QVERIFY(!cache->acquire(path));
    QVERIFY(!cache->acquire(path)); // nothing half-cached by the first try
    QCOMPARE(cache->textureCount(), 1);
    QCOMPARE(cache->useCount(path), 0);
    QCOMPARE(cache->useCount(checkerPath), 1);
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before);
    cache->release(held);
}

void TestTextureCache::releaseIgnoresNullAndStrangers()
{
    TextureCache *cache = TextureCache::instance();
    ImageSurfaceBase *held = cache->acquire(checkerPath);
    // It has the size of the checker image, so it must be told apart by its address. It also lives
    // on the stack, where deleting it would be an error.
    ImageSurfaceBase stranger(4, 3);

    cache->release(nullptr);
    cache->release(&stranger);
    QCOMPARE(cache->useCount(checkerPath), 1);
    QCOMPARE(held->pixelAt(0, 0), qRgba(10, 20, 0, 255));
    cache->release(held);
    QCOMPARE(cache->textureCount(), 0);
}

void TestTextureCache::surfaceOutlivesDestroyedCache()
{
    // A holder that outlives the cache keeps a working surface; it is left
    // to that holder (here, the test) instead of being freed under it.
    ImageSurfaceBase *held = TextureCache::instance()->acquire(checkerPath);
    QVERIFY(held);
    TextureCache::destroyInstance();
    QVERIFY(!TextureCache::instance());
    QCOMPARE(held->pixelAt(3, 2), qRgba(130, 120, 35, 75));
    // With the cache gone, nobody else frees the surface. While the cache exists, release does
    // this, and a delete would free it twice.
    delete held;
}

QTEST_GUILESS_MAIN(TestTextureCache)

} // namespace tst_texturecache

#include "tst_texturecache.moc"
