// Races planted in our own code, each shaped like the code one rule of
// scripts/tsan.supp is about. Under ThreadSanitizer, with those suppressions,
// every case must still be reported: a rule that hid one of these would hide
// the same race in the program. Each race is on data of its own, so that the
// report names it ("Location is global 'planted::...'"), and its two sides
// are ordered in real time only by relaxed atomics and by Qt's own waits,
// which give ThreadSanitizer no edge: the report comes on every run.
//
// Usage: tsan_planted_races <case>; see cases[] below.
#include "TsanAnnotations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <FreeImage.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

// The raced data. Out of the anonymous namespace, so that the compiler keeps
// stores that nothing here reads.
namespace planted {
int mapJob = 0;
int runJob = 0;
int jobDestructor = 0;
int queuedCall = 0;
int imageCleanup = 0;
int testFunction = 0;
int imageRead = 0;
int qmlProperty = 0;
int curveTable = 0;
int xEvent = 0;
} // namespace planted

namespace {

void waitUntil(const std::atomic<int> &flag, int value)
{
    while (flag.load(std::memory_order_relaxed) < value)
        QThread::yieldCurrentThread();
}

// QtConcurrent: a map job whose data the starting thread touches while the
// map runs.
void mapJob()
{
    std::vector<int> items(4);
    std::atomic<int> ran{0};
    QFuture<void> future = QtConcurrent::map(items, Tsan::job(&items, [&ran](int &item) {
        item = 1;
        planted::mapJob = 1;
        ran.fetch_add(1, std::memory_order_relaxed);
    }));
    waitUntil(ran, 1);
    planted::mapJob = 2;
    future.waitForFinished();
    Tsan::joined(&items);
}

// QtConcurrent: a run job whose data the starting thread touches while it
// runs.
void runJob()
{
    std::atomic<int> ran{0};
    QFuture<void> future = QtConcurrent::run(Tsan::job(&ran, [&ran] {
        planted::runJob = 1;
        ran.store(1, std::memory_order_relaxed);
    }));
    waitUntil(ran, 1);
    planted::runJob = 2;
    future.waitForFinished();
    Tsan::joined(&ran);
}

// QtConcurrent: a map job whose destructor writes shared data. The thread
// engine destroys its copy of the job after reporting the map finished, so
// the starter, once its wait has returned, runs unordered with that
// destructor.
struct JobWithCleanup
{
    void operator()(int &item) const { item = 1; }
    ~JobWithCleanup() { ++planted::jobDestructor; }
};

void jobDestructor()
{
    std::vector<int> items(4);
    QtConcurrent::blockingMap(items, Tsan::job(&items, JobWithCleanup()));
    Tsan::joined(&items);
    QThreadPool::globalInstance()->waitForDone();
    ++planted::jobDestructor;
}

// Qt Core (and the GLib event loop under it): a call queued to this thread's
// event loop, as the layer model hands its updates over, while the thread
// that queued it goes on writing the same data.
void queuedCall()
{
    QObject receiver;
    std::atomic<int> queued{0};
    QThread *worker = QThread::create(Tsan::job(&receiver, [&receiver, &queued] {
        QMetaObject::invokeMethod(&receiver, Tsan::job(&queued, [] { planted::queuedCall = 1; }),
                                  Qt::QueuedConnection);
        queued.store(1, std::memory_order_relaxed);
        planted::queuedCall = 2;
    }));
    worker->start();
    waitUntil(queued, 1);
    QCoreApplication::processEvents();
    worker->wait();
    Tsan::joined(&receiver);
    delete worker;
}

// Qt Gui: an image over our pixels whose clean-up function, ours, is called
// by Qt when the last copy goes, here on another thread, as a preview image
// can be dropped by the scene graph's thread.
void releasePixels(void *) { planted::imageCleanup = 1; }

void imageCleanup()
{
    std::vector<uchar> pixels(8 * 8 * 4);
    auto *image = new QImage(pixels.data(), 8, 8, 8 * 4, QImage::Format_ARGB32, releasePixels, nullptr);
    std::atomic<int> dropped{0};
    QThread *worker = QThread::create(Tsan::job(&dropped, [image, &dropped] {
        delete image;
        dropped.store(1, std::memory_order_relaxed);
    }));
    worker->start();
    waitUntil(dropped, 1);
    planted::imageCleanup = 2;
    worker->wait();
    Tsan::joined(&dropped);
    delete worker;
}

// Qt Test: a test function, called by the test library, racing with a
// thread it started.
class PlantedTest : public QObject
{
    Q_OBJECT
private slots:
    void racesWithItsThread()
    {
        std::atomic<int> wrote{0};
        QThread *worker = QThread::create(Tsan::job(&wrote, [&wrote] {
            planted::testFunction = 1;
            wrote.store(1, std::memory_order_relaxed);
        }));
        worker->start();
        waitUntil(wrote, 1);
        planted::testFunction = 2;
        worker->wait();
        Tsan::joined(&wrote);
        delete worker;
    }
};

void testFunction()
{
    PlantedTest test;
    const char *argv[] = {"tsan_planted_races", "-silent"};
    QTest::qExec(&test, 2, const_cast<char **>(argv));
}

// Qt Qml: a property of ours read by a QML binding, as the user interface
// reads the project's properties, while a thread of ours writes the value.
class PlantedSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value CONSTANT)
public:
    int value() const { return planted::qmlProperty; }
};

void qmlProperty()
{
    PlantedSource source;
    std::atomic<int> wrote{0};
    QThread *worker = QThread::create(Tsan::job(&wrote, [&wrote] {
        planted::qmlProperty = 1;
        wrote.store(1, std::memory_order_relaxed);
    }));
    worker->start();
    waitUntil(wrote, 1);
    {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("source"), &source);
        QQmlExpression binding(engine.rootContext(), nullptr, QStringLiteral("source.value"));
        binding.evaluate();
    }
    worker->wait();
    Tsan::joined(&wrote);
    delete worker;
}

// FreeImage: our read callback, called by the decoder on a loading thread,
// while the thread that started the load writes the same data.
unsigned DLL_CALLCONV plantedRead(void *buffer, unsigned size, unsigned count, fi_handle)
{
    planted::imageRead = 1;
    std::memset(buffer, 0, size_t(size) * count);
    return count;
}
int DLL_CALLCONV plantedSeek(fi_handle, long, int) { return 0; }
long DLL_CALLCONV plantedTell(fi_handle) { return 0; }

void imageRead()
{
    std::atomic<int> read{0};
    QThread *worker = QThread::create(Tsan::job(&read, [&read] {
        FreeImage_Initialise();
        FreeImageIO io{plantedRead, nullptr, plantedSeek, plantedTell};
        int source = 0;
        FreeImage_GetFileTypeFromHandle(&io, &source);
        read.store(1, std::memory_order_relaxed);
    }));
    worker->start();
    waitUntil(read, 1);
    planted::imageRead = 2;
    worker->wait();
    Tsan::joined(&read);
    delete worker;
}

// Our read-write lock: a table written by a thread that holds the lock only
// for reading, while another reads it under the same lock.
void curveTable()
{
    Tsan::ReadWriteLock lock;
    std::atomic<int> wrote{0};
    QThread *worker = QThread::create(Tsan::job(&lock, [&lock, &wrote] {
        Tsan::ReadLocker locker(&lock);
        planted::curveTable = 1;
        wrote.store(1, std::memory_order_relaxed);
    }));
    worker->start();
    waitUntil(wrote, 1);
    {
        Tsan::ReadLocker locker(&lock);
        planted::curveTable = 2;
    }
    worker->wait();
    Tsan::joined(&lock);
    delete worker;
}

// Our read-write lock, unlocked for writing by a thread that locked it for
// reading: the misuse is reported on our side of the lock, which the one
// mutex rule (a report made inside the library's unlock) must not reach.
void curveLockMisuse()
{
    Tsan::ReadWriteLock lock;
    lock.lockForRead();
    lock.unlockWrite();
}

// The X11 platform (Qt's connection, libxcb, Xlib and the extensions its
// cursors use): a window of ours painted when the server exposes it, as the
// main window is, while a thread of ours writes the same data. Needs an X
// display (CTest runs it under xvfb-run).
class PlantedWindow : public QRasterWindow
{
public:
    std::atomic<int> painted{0};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(0, 0, width(), height()), Qt::darkGray);
        planted::xEvent = 1;
        painted.store(1, std::memory_order_relaxed);
    }
};

void xEvent()
{
    std::atomic<int> wrote{0};
    QThread *worker = QThread::create(Tsan::job(&wrote, [&wrote] {
        planted::xEvent = 2;
        wrote.store(1, std::memory_order_relaxed);
    }));
    worker->start();
    waitUntil(wrote, 1);
    {
        PlantedWindow window;
        window.setCursor(Qt::CrossCursor);
        window.resize(64, 64);
        window.show();
        QElapsedTimer timer;
        timer.start();
        while (!window.painted.load(std::memory_order_relaxed) && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!window.painted.load(std::memory_order_relaxed))
            std::fprintf(stderr, "the window was never painted\n");
    }
    worker->wait();
    Tsan::joined(&wrote);
    delete worker;
}

struct Case
{
    const char *name;
    void (*run)();
    bool display = false;
};

const Case cases[] = {
    {"map-job", mapJob},
    {"run-job", runJob},
    {"job-destructor", jobDestructor},
    {"queued-call", queuedCall},
    {"image-cleanup", imageCleanup},
    {"test-function", testFunction},
    {"image-read", imageRead},
    {"qml-property", qmlProperty},
    {"curve-table", curveTable},
    {"curve-lock-misuse", curveLockMisuse},
    {"x-event", xEvent, true},
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2) {
        for (const Case &c : cases) {
            if (std::strcmp(argv[1], c.name) == 0) {
                if (c.display) {
                    QGuiApplication app(argc, argv);
                    c.run();
                } else {
                    QCoreApplication app(argc, argv);
                    c.run();
                }
                return 0;
            }
        }
    }
    std::fprintf(stderr, "usage: %s <case>; cases:", argv[0]);
    for (const Case &c : cases)
        std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
    return 2;
}

#include "planted_races.moc"
