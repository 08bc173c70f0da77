// Start-up of the whole program: time from launch to the first frame of the
// main window on screen, cold (the program's files and libraries evicted from
// the page cache, no QML cache, no settings) and warm, and the peak resident
// memory once it is up with no project.
//
// Needs an X display; run it under a virtual one:
//     xvfb-run -a -s "-screen 0 1600x1000x24" build-bench/bench/bench_startup
#include "BenchMain.h"
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The welcome panel's accent bar: present once the QML has drawn a frame.
bool firstFrameShown()
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int hits = 0;
    for (int y = 0; y < shot.height(); y += 2) {
        const QRgb *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); x += 2) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - 0x4c) < 12 && std::abs(qGreen(p) - 0x98) < 12 && std::abs(qBlue(p) - 0xe8) < 12
                && ++hits > 10)
                return true;
        }
    }
    return false;
}

// Drops the files a process has mapped (and the program) from the page cache.
void evict(const QStringList &files)
{
    for (const QString &path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

QStringList mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList files;
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash > 0) {
            const QString file = QString::fromLocal8Bit(line.mid(slash + 1)).trimmed();
            if (!files.contains(file))
                files << file;
        }
    }
    return files;
}

// Peak resident set (VmHWM) of a process, in MiB.
double peakResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

QStringList knownFiles;

void startUp(benchmark::State &state, bool cold)
{
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        for (const char *d : {"config", "cache", "run"})
            QDir(home.path()).mkpath(QLatin1String(d));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        if (cold) {
            env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
            evict(knownFiles);
        }
        QProcess program;
        program.setProcessEnvironment(env);
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        program.start(QStringLiteral(DAUBRICK_EXE), {});
        bool shown = false;
        while (!shown && timer.elapsed() < 60000 && program.state() != QProcess::NotRunning) {
            shown = firstFrameShown();
            if (!shown)
                QThread::msleep(5);
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);

        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the window never showed its first frame");
            program.kill();
            program.waitForFinished();
            break;
        }
        QThread::msleep(300);
        peak = std::max(peak, peakResidentMiB(program.processId()));
        if (knownFiles.isEmpty()) {
            knownFiles = mappedFiles(program.processId());
            knownFiles << QStringLiteral(DAUBRICK_EXE);
        }
        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished();
        }
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peak;
}

void BM_StartupWarm(benchmark::State &state)
{
    startUp(state, false);
}

void BM_StartupCold(benchmark::State &state)
{
    startUp(state, true);
}

} // namespace

// Warm first, so that the cold runs know which files to evict.
BENCHMARK(BM_StartupWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs an X display: run it under xvfb-run\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    return benchmain::run(argc, argv);
}
