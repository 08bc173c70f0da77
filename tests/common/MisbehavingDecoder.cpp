// A stand-in for the image decoder program that misbehaves as a decoder
// might on a hostile file, to show that the program survives it. It launches
// a process for each request as the decoder does; the file name says how
// that process misbehaves:
//   crash...    dies of a segmentation fault once it has reported a size
//   hang...     loops for ever without reporting a size
//   hog...      reports a small picture, then takes memory without end
//   garbage...  writes nonsense as its result and reports it complete
//   giant...    reports the largest picture that may be opened, and then
//               does nothing until it is ended
//   held-N...   declares a picture of 8000 x 8000 at 24 bits (a bitmap of
//               192000000 bytes), then holds N megabytes of memory of its
//               own and does nothing until it is ended
//   flood...    reports a small picture, then writes without end into the
//               file its result goes to, which it never maps
//   jpeg        (any name ending in .jpg) crashes, as a decoder that a JPEG
//               took over might
// Started under a name that begins with "mute", it takes requests and never
// answers them, as a launcher that is stuck.
// Built without the sanitizers, so that it dies as a plain program dies.
#include "DecoderProtocol.h"

#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int misbehave(const DecodeRequest &request)
{
    const QString name = QFileInfo(request.fileName).fileName();
    if (name.startsWith(QLatin1String("crash")) || name.endsWith(QLatin1String(".jpg"))) {
        reportSize(request.reportFd, {100, 400, FIF_PNG, 0, 0});
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    } else if (name.startsWith(QLatin1String("hang"))) {
        volatile uint64_t turns = 0;
        for (;;)
            turns = turns + 1;
    } else if (name.startsWith(QLatin1String("hog"))) {
        reportSize(request.reportFd, {100, 400, FIF_PNG, 0, 0});
        for (;;) {
            const size_t chunk = size_t(64) << 20;
            void *p = mmap(nullptr, chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (p == MAP_FAILED)
                usleep(1000);
        }
    } else if (name.startsWith(QLatin1String("flood"))) {
        reportSize(request.reportFd, {100, 400, FIF_PNG, 0, 0});
        static char chunk[1 << 20];
        for (qint64 at = 0;; at += sizeof chunk) {
            if (pwrite(request.resultFd, chunk, sizeof chunk, at) < 0)
                usleep(1000);
        }
    } else if (name.startsWith(QLatin1String("giant"))) {
        const qint64 pixels = request.maxBytes / 4 - 1;
        reportSize(request.reportFd, {pixels, 16 * pixels, FIF_PNG, 0, 0});
        for (;;)
            pause();
    } else if (name.startsWith(QLatin1String("held-"))) {
        const qint64 side = 8000;
        reportSize(request.reportFd, {side * side, 3 * side * side, FIF_PNG, 0, 0, FIT_BITMAP, 24});
        const size_t bytes = size_t(name.mid(5).section(QLatin1Char('.'), 0, 0).toLongLong()) << 20;
        if (bytes > 0
            && mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)
                   == MAP_FAILED)
            return 1;
        for (;;)
            pause();
    } else if (name.startsWith(QLatin1String("garbage"))) {
        const char nonsense[] = "KBDI\x01\0\0\0\xff\xff\xff\xff\xff\xff\xff\x7f not an image";
        [[maybe_unused]] const ssize_t written = pwrite(request.resultFd, nonsense, sizeof nonsense, 0);
        reportDone(request.reportFd);
        return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    if (QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().startsWith(QLatin1String("mute"))) {
        for (;;)
            pause();
    }
    return runDecoderLauncher(3, std::strtoll(argv[1], nullptr, 10), {nullptr, misbehave});
}
