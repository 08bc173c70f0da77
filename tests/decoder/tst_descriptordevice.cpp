#include "DescriptorDevice.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTest>
#include "TestMain.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tst_descriptordevice {

namespace {

constexpr qint64 Window = DescriptorDevice::WindowBytes;

// An anonymous file holding bytes no two windows share, closed however
// the test ends.
class NumberedFile
{
public:
    explicit NumberedFile(qint64 size)
        : fd(memfd_create("descriptor", MFD_CLOEXEC))
    {
        bytes.resize(size);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + i / 251) & 0xff);
        if (fd >= 0 && write(fd, bytes.constData(), size_t(size)) != size) {
            close(fd);
            fd = -1;
        }
    }
    ~NumberedFile()
    {
        if (fd >= 0)
            close(fd);
    }
    NumberedFile(const NumberedFile &) = delete;
    NumberedFile &operator=(const NumberedFile &) = delete;

    int fd;
    QByteArray bytes;
};

// A read: where, and how many bytes are asked for.
using Read = QPair<qint64, qint64>;

} // namespace

class TestDescriptorDevice : public QObject
{
    Q_OBJECT

private slots:
    // Reads small and large, forward and back, across a window's edge and
    // past the file's end, each as the file holds it; the descriptor's own
    // offset never moves.
    void readsWhatTheFileHolds_data()
    {
        QTest::addColumn<QList<Read>>("reads");
        const qint64 size = 3 * Window + 123;
        QTest::newRow("a few bytes at a time, forward") << QList<Read>{{0, 2}, {2, 4}, {6, 1}, {7, 8}, {15, 2}};
        QTest::newRow("back and forth within a window")
            << QList<Read>{{100, 4}, {10, 2}, {Window - 8, 8}, {0, 16}, {50, 4}};
        QTest::newRow("across a window's edge") << QList<Read>{{0, 4}, {Window - 2, 4}, {Window - 1, 2}};
        QTest::newRow("far ahead and back") << QList<Read>{{0, 4}, {2 * Window + 5, 6}, {3, 4}, {2 * Window, 4}};
        QTest::newRow("a window's size and more, straight")
            << QList<Read>{{1, Window}, {0, 2}, {5, 2 * Window + 7}, {3, 2}};
        QTest::newRow("up to and past the end")
            << QList<Read>{{size - 10, 4}, {size - 3, 8}, {size, 4}, {size - 1, 1}, {size - 2 * Window, 3 * Window}};
        QTest::newRow("the whole file at once") << QList<Read>{{0, size}};
    }
    void readsWhatTheFileHolds()
    {
        QFETCH(QList<Read>, reads);
        const NumberedFile file(3 * Window + 123);
        QVERIFY(file.fd >= 0);
        QVERIFY(lseek(file.fd, 17, SEEK_SET) == 17);
        DescriptorDevice device(file.fd);
        QVERIFY(device.isOpen());
        QCOMPARE(device.size(), qint64(file.bytes.size()));
        for (const Read &read : reads) {
            QVERIFY(device.seek(read.first));
            const QByteArray got = device.read(read.second);
            QCOMPARE(got, file.bytes.mid(read.first, read.second));
            QCOMPARE(device.pos(), read.first + got.size());
        }
        QCOMPARE(lseek(file.fd, 0, SEEK_CUR), off_t(17));
    }

    // A file cut short after the device took its size reads as it now
    // ends, wherever no window read before holds the bytes.
    void fileCutShortReadsItsNewEnd()
    {
        NumberedFile file(2 * Window);
        QVERIFY(file.fd >= 0);
        DescriptorDevice device(file.fd);
        QVERIFY(device.seek(2 * Window - 20));
        QCOMPARE(device.read(4), file.bytes.mid(2 * Window - 20, 4));
        QVERIFY(ftruncate(file.fd, 100) == 0);
        QVERIFY(device.seek(98));
        QCOMPARE(device.read(8), file.bytes.mid(98, 2));
        QVERIFY(device.seek(Window + 4));
        QCOMPARE(device.read(4), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestDescriptorDevice)

} // namespace tst_descriptordevice

#include "tst_descriptordevice.moc"
