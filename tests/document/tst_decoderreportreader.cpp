#include "DecoderReportReader.h"

#include <QList>
#include <QTest>
#include "TestMain.h"

#include <fcntl.h>
#include <unistd.h>

namespace tst_decoderreportreader {

namespace {

// A pipe whose ends are closed however the test ends; the program's end
// reads without waiting, as the program's does.
class ReportPipe
{
public:
    ReportPipe()
    {
        if (pipe2(fds, O_CLOEXEC) != 0 || fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    }
    ~ReportPipe()
    {
        for (int fd : fds) {
            if (fd >= 0)
                close(fd);
        }
    }
    ReportPipe(const ReportPipe &) = delete;
    ReportPipe &operator=(const ReportPipe &) = delete;
    bool valid() const { return fds[0] >= 0; }
    int reader() const { return fds[0]; }
    int writer() const { return fds[1]; }

private:
    int fds[2] = {-1, -1};
};

} // namespace

class TestDecoderReportReader : public QObject
{
    Q_OBJECT
private slots:
    // The format a decoder names for the file, which the next decoder
    // prepares for, is the one its header check named first: the picture
    // it hands back last is reported without one, and a number that names
    // no format names none.
    void theFormatIsTheOneFirstNamed_data()
    {
        QTest::addColumn<QList<qint64>>("named");
        QTest::addColumn<int>("format");
        QTest::newRow("header, then the picture handed back")
            << QList<qint64>{FIF_GIF, FIF_UNKNOWN} << int(FIF_GIF);
        QTest::newRow("a second format named") << QList<qint64>{FIF_PNG, FIF_JPEG, FIF_UNKNOWN} << int(FIF_PNG);
        QTest::newRow("none named") << QList<qint64>{FIF_UNKNOWN, FIF_UNKNOWN} << int(FIF_UNKNOWN);
        QTest::newRow("past the last format") << QList<qint64>{qint64(FreeImage_GetFIFCount()), FIF_UNKNOWN}
                                              << int(FIF_UNKNOWN);
        QTest::newRow("far past it") << QList<qint64>{qint64(1) << 40, FIF_TARGA} << int(FIF_TARGA);
        QTest::newRow("below the first") << QList<qint64>{-7, FIF_UNKNOWN} << int(FIF_UNKNOWN);
    }
    void theFormatIsTheOneFirstNamed()
    {
        QFETCH(QList<qint64>, named);
        QFETCH(int, format);
        ReportPipe pipe;
        QVERIFY(pipe.valid());
        // Written as records, as a decoder taken over may write anything.
        for (qint64 each : named) {
            DecoderReport report;
            report.pixels = 640 * 480;
            report.bytes = 4 * report.pixels;
            report.format = each;
            report.width = 640;
            report.height = 480;
            QCOMPARE(write(pipe.writer(), &report, sizeof report), ssize_t(sizeof report));
        }
        reportDone(pipe.writer());
        DecoderReportReader reader(pipe.reader(), MaxImportBytes);
        reader.read([](const DecoderReport &) {});
        QVERIFY(reader.done());
        QCOMPARE(reader.declared().format, format);
        QCOMPARE(reader.declared().last.pixels, qint64(640 * 480));
    }
};

QTEST_GUILESS_MAIN(TestDecoderReportReader)

} // namespace tst_decoderreportreader

#include "tst_decoderreportreader.moc"
