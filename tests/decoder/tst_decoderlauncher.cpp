#include "DecoderProtocol.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include "TestMain.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
// This glibc declares the pidfd calls without C linkage of their own.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tst_decoderlauncher {

namespace {

// The names the test's requests carry: those opened first, with a token
// each decoder after them is to look for, and the last, whose decoder
// looks for it, with the token written backwards, so that its own request
// does not carry the token as it is looked for.
const QString EarlierName = QStringLiteral("/nonexistent/earlier-");
const QString LaterName = QStringLiteral("/nonexistent/later-");
constexpr int TokenLength = 32;

// What the last decoder found in its memory: copies of its own name's
// token, and of the earlier files' token, as bytes of a file name and as
// the characters of a QString.
struct Found
{
    int own = -1;
    int earlier = -1;
};

// A search the address sanitizer's checks of the C library's functions do
// not see: the memory searched holds blocks freed, which the sanitizer
// would report as read.
int occurrences(const unsigned char *from, size_t bytes, const unsigned char *needle, size_t length,
                const void *skipped)
{
    int count = 0;
    for (size_t at = 0; at + length <= bytes; ++at) {
        if (from[at] != needle[0])
            continue;
        size_t same = 1;
        while (same < length && from[at + same] == needle[same])
            ++same;
        if (same == length && from + at != skipped)
            ++count;
    }
    return count;
}

// Counts the needles in every page of this process that is private,
// writable and resident: its heap, its stack and the data of its
// libraries, all of which a decoder copies from its launcher. The
// sanitizers' vast reserves of shadow memory, which hold no data of the
// program's, are passed over.
int countInMemory(const unsigned char *needle, size_t length)
{
    constexpr quintptr LargestScanned = quintptr(64) << 30;
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return -1;
    int count = 0;
    char line[512];
    std::vector<unsigned char> resident;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, permissions) != 3 || std::strcmp(permissions, "rw-p") != 0
            || end - start > LargestScanned)
            continue;
        resident.resize((end - start) / page);
        if (mincore(reinterpret_cast<void *>(start), end - start, resident.data()) != 0)
            continue;
        // Runs of resident pages, each searched whole.
        for (size_t first = 0; first < resident.size();) {
            if (!(resident[first] & 1)) {
                ++first;
                continue;
            }
            size_t last = first;
            while (last < resident.size() && (resident[last] & 1))
                ++last;
            count += occurrences(reinterpret_cast<const unsigned char *>(start + first * page), (last - first) * page,
                                 needle, length, needle);
            first = last;
        }
    }
    std::fclose(maps);
    return count;
}

// The token as its characters' bytes (one a character, as the file name
// travels) and as a QString holds it (two a character, as the token given
// is held: it is passed over where it lies), counted together.
int countToken(const char16_t *token)
{
    unsigned char narrow[TokenLength];
    for (int i = 0; i < TokenLength; ++i)
        narrow[i] = static_cast<unsigned char>(token[i]);
    const int narrowCount = countInMemory(narrow, sizeof narrow);
    const int wideCount = countInMemory(reinterpret_cast<const unsigned char *>(token), TokenLength * sizeof *token);
    return narrowCount < 0 || wideCount < 0 ? -1 : narrowCount + wideCount;
}

// The stand-in's work in each decoder: the last one reports what its
// memory holds of the names before its own; the others only end.
int lookForEarlierNames(const DecodeRequest &request)
{
    if (!request.fileName.startsWith(LaterName) || request.fileName.size() != LaterName.size() + TokenLength) {
        close(request.reportFd);
        return 0;
    }
    // Read out of the request a character at a time, so that no copy of
    // the earlier token is made but these.
    char16_t own[TokenLength];
    char16_t earlier[TokenLength];
    for (int i = 0; i < TokenLength; ++i) {
        own[i] = request.fileName.at(LaterName.size() + i).unicode();
        earlier[TokenLength - 1 - i] = own[i];
    }
    Found found;
    found.own = countToken(own);
    found.earlier = countToken(earlier);
    [[maybe_unused]] const ssize_t written = write(request.reportFd, &found, sizeof found);
    close(request.reportFd);
    return 0;
}

// Letters, drawn after the launcher started, so that it holds the token
// only as the requests bring it.
QString randomToken()
{
    QString token;
    for (int i = 0; i < TokenLength; ++i)
        token.append(QChar(u'a' + char16_t(QRandomGenerator::global()->bounded(26))));
    return token;
}

// Reads what a decoder reports until it closes its end, within the time
// given; what came.
QByteArray readReport(int fd, int timeoutMs)
{
    QByteArray report;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return report;
        char bytes[256];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0)
            return report;
        report.append(bytes, n);
    }
}

// What each decoder's stand-in preparation was given, kept in the decoder
// (each a copy of the launcher) for its stand-in decoding to report.
ReadyAhead preparedAhead;

void keepAhead(const ReadyAhead &ahead, int)
{
    preparedAhead = ahead;
}

int reportAhead(const DecodeRequest &request)
{
    [[maybe_unused]] const ssize_t written = write(request.reportFd, &preparedAhead, sizeof preparedAhead);
    close(request.reportFd);
    return 0;
}

// As reportAhead, then holds on until its file, a pipe, is closed at the
// other end.
int reportAheadAndHold(const DecodeRequest &request)
{
    reportAhead(request);
    char byte;
    for (;;) {
        const ssize_t n = read(request.imageFd, &byte, 1);
        if (n == 0 || (n < 0 && errno != EINTR))
            return 0;
    }
}

// A real launcher running the stand-in work given, in a process of its own,
// ended however the test ends.
class Launcher
{
public:
    explicit Launcher(DecoderWork work)
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        m_socket = pair[0];
        m_pid = fork();
        if (m_pid == 0) {
            close(pair[0]);
            _exit(runDecoderLauncher(pair[1], getppid(), work));
        }
        close(pair[1]);
    }
    // The launcher ends as its socket closes, or is ended.
    ~Launcher()
    {
        if (m_socket >= 0)
            close(m_socket);
        if (m_pid <= 0)
            return;
        const QDeadlineTimer deadline(10000);
        while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (deadline.hasExpired()) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                break;
            }
            poll(nullptr, 0, 5);
        }
    }
    Launcher(const Launcher &) = delete;
    Launcher &operator=(const Launcher &) = delete;

    bool started() const { return m_socket >= 0 && m_pid > 0; }

    // Waits up to five seconds until the launcher has as many decoders as
    // given, those it handed a file having ended; whether it came to that.
    bool waitForDecoders(int count) const
    {
        const QByteArray list = QByteArray("/proc/") + QByteArray::number(m_pid) + "/task/"
                                + QByteArray::number(m_pid) + "/children";
        const QDeadlineTimer deadline(5000);
        for (;;) {
            QFile children(QString::fromLatin1(list));
            if (!children.open(QIODevice::ReadOnly))
                return false;
            const QByteArray pids = children.readAll().simplified();
            const int running = pids.isEmpty() ? 0 : int(pids.count(' ')) + 1;
            if (running == count)
                return true;
            if (deadline.hasExpired())
                return false;
            poll(nullptr, 0, 5);
        }
    }

    // Sends a request for an empty file of the name given, or for the file
    // given, which stays the caller's, and what its decoder reports, or an
    // empty report where the request is not taken; where decoder is given,
    // the decoder's pid goes there.
    QByteArray decode(const QString &name, const ReadyAhead &ahead = {}, int file = -1, qint64 *decoder = nullptr)
    {
        const int image = file >= 0 ? -1 : memfd_create("image", MFD_CLOEXEC);
        int reportPipe[2] = {-1, -1};
        const auto closeAll = qScopeGuard([image, &reportPipe] {
            for (int fd : {image, reportPipe[0], reportPipe[1]}) {
                if (fd >= 0)
                    close(fd);
            }
        });
        if ((file < 0 && image < 0) || pipe2(reportPipe, O_CLOEXEC) != 0)
            return {};
        DecodeRequest request;
        request.fileName = name;
        request.imageFd = file >= 0 ? file : image;
        request.reportFd = reportPipe[1];
        request.ahead = ahead;
        qint64 pid = -1;
        int pidfd = -1;
        int resultFd = -1;
        if (!sendDecodeRequest(m_socket, request) || !receiveDecoderStarted(m_socket, pid, pidfd, resultFd))
            return {};
        if (decoder)
            *decoder = pid;
        close(pidfd);
        close(resultFd);
        close(reportPipe[1]);
        reportPipe[1] = -1;
        return readReport(reportPipe[0], 30000);
    }

private:
    int m_socket = -1;
    pid_t m_pid = -1;
};

} // namespace

class TestDecoderLauncher : public QObject
{
    Q_OBJECT
private slots:
    // A decoder starts as a copy of its launcher: one taken over by its
    // file must find in its memory no name of a file opened before, only
    // its own. The decoders run stand-in work that searches its memory,
    // through a real launcher.
    void aDecoderHoldsNoEarlierFileName_data()
    {
        QTest::addColumn<quint32>("megabytesAhead");
        QTest::newRow("each decoder started once the last has ended") << 0u;
        QTest::newRow("each decoder started ahead of its request") << 7u;
    }
    void aDecoderHoldsNoEarlierFileName()
    {
        QFETCH(quint32, megabytesAhead);
        ReadyAhead ahead;
        ahead.megabytes = megabytesAhead;
        Launcher launcher({nullptr, lookForEarlierNames});
        QVERIFY(launcher.started());

        const QString token = randomToken();
        QString backwards;
        for (qsizetype i = token.size() - 1; i >= 0; --i)
            backwards.append(token.at(i));
        const QStringList names = {EarlierName + token + QStringLiteral("-1.png"),
                                   EarlierName + token + QStringLiteral("-2.png"), LaterName + backwards};
        QByteArray lastReport;
        for (const QString &name : names)
            lastReport = launcher.decode(name, ahead);
        QCOMPARE(lastReport.size(), qsizetype(sizeof(Found)));
        Found found;
        std::memcpy(&found, lastReport.constData(), sizeof found);
        // The search sees a name where there is one: the decoder's own.
        QVERIFY2(found.own > 0, qPrintable(QString::number(found.own)));
        QCOMPARE(found.earlier, 0);
    }

    // What a request says of its picture reaches the decoder started after
    // it, as that decoder prepares for its own file; the first decoder
    // prepares for nothing.
    void theNextDecoderPreparesForWhatARequestSays()
    {
        Launcher launcher({keepAhead, reportAhead});
        QVERIFY(launcher.started());
        ReadyAhead gif;
        gif.megabytes = 7;
        gif.ownMemory = true;
        gif.throughFile = true;
        gif.format = FIF_GIF;
        const QByteArray first = launcher.decode(QStringLiteral("first.gif"), gif);
        const QByteArray second = launcher.decode(QStringLiteral("second.png"));
        QCOMPARE(first.size(), qsizetype(sizeof(ReadyAhead)));
        QCOMPARE(second.size(), qsizetype(sizeof(ReadyAhead)));
        ReadyAhead prepared;
        std::memcpy(&prepared, first.constData(), sizeof prepared);
        QCOMPARE(prepared.megabytes, 0u);
        QCOMPARE(prepared.format, qint32(FIF_UNKNOWN));
        std::memcpy(&prepared, second.constData(), sizeof prepared);
        QCOMPARE(prepared.megabytes, gif.megabytes);
        QCOMPARE(prepared.ownMemory, gif.ownMemory);
        QCOMPARE(prepared.throughFile, gif.throughFile);
        QCOMPARE(prepared.format, gif.format);
    }

    // After a picture of more than a megabyte, for which it has memory to
    // make ready, the next decoder starts at once, beside the one still at
    // work; after a smaller one, or none, only once that one has ended.
    // Either way it waits for the next file, and is told of the last.
    void aDecoderStartsAheadBesideTheLastOnlyAfterALargePicture_data()
    {
        QTest::addColumn<quint32>("megabytes");
        QTest::addColumn<int>("whileDecoding");
        QTest::newRow("nothing decoded") << 0u << 1;
        QTest::newRow("a megabyte") << 1u << 1;
        QTest::newRow("two megabytes") << 2u << 2;
    }
    void aDecoderStartsAheadBesideTheLastOnlyAfterALargePicture()
    {
        QFETCH(quint32, megabytes);
        QFETCH(int, whileDecoding);
        Launcher launcher({keepAhead, reportAheadAndHold});
        QVERIFY(launcher.started());
        int file[2] = {-1, -1};
        QVERIFY(pipe2(file, O_CLOEXEC) == 0);
        // The decoder holding on ends however the test ends.
        const auto release = qScopeGuard([&file] {
            for (int &fd : file) {
                if (fd >= 0)
                    close(fd);
                fd = -1;
            }
        });
        ReadyAhead last;
        last.megabytes = megabytes;
        qint64 first = -1;
        QCOMPARE(launcher.decode(QStringLiteral("first.png"), last, file[0], &first).size(),
                 qsizetype(sizeof(ReadyAhead)));
        QVERIFY(first > 0);
        QVERIFY(launcher.waitForDecoders(whileDecoding));
        // Nothing more starts while it is at work.
        QTest::qWait(100);
        QVERIFY(launcher.waitForDecoders(whileDecoding));
        close(file[1]);
        file[1] = -1;
        // Gone (the kernel reaps it), and the next waits for its file.
        QTRY_VERIFY_WITH_TIMEOUT(kill(pid_t(first), 0) != 0 && errno == ESRCH, 5000);
        QVERIFY(launcher.waitForDecoders(1));
        const QByteArray next = launcher.decode(QStringLiteral("next.png"));
        QCOMPARE(next.size(), qsizetype(sizeof(ReadyAhead)));
        ReadyAhead prepared;
        std::memcpy(&prepared, next.constData(), sizeof prepared);
        QCOMPARE(prepared.megabytes, megabytes);
    }
};

QTEST_MAIN(TestDecoderLauncher)

} // namespace tst_decoderlauncher

#include "tst_decoderlauncher.moc"
