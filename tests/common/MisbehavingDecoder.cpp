// A stand-in for the image decoder program that misbehaves as a decoder
// might on a hostile file, to show that the program survives it. It launches
// a process for each request as the decoder does; the file name says how
// that process misbehaves:
//   crash...    dies of a segmentation fault once it has reported a size
//   hang...     loops for ever without reporting a size
//   hog...      reports a small picture, then takes memory without end
//   garbage...  writes nonsense as its result and reports it complete
// Built without the sanitizers, so that it dies as a plain program dies.
#include "DecoderProtocol.h"

#include <QFileInfo>

#include <csignal>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int misbehave(const DecodeRequest &request)
{
    const QString name = QFileInfo(request.fileName).fileName();
    if (name.startsWith(QLatin1String("crash"))) {
        reportSize(request.reportFd, 100, 400);
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    } else if (name.startsWith(QLatin1String("hang"))) {
        volatile uint64_t turns = 0;
        for (;;)
            turns = turns + 1;
    } else if (name.startsWith(QLatin1String("hog"))) {
        reportSize(request.reportFd, 100, 400);
        for (;;) {
            const size_t chunk = size_t(64) << 20;
            void *p = mmap(nullptr, chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (p == MAP_FAILED)
                usleep(1000);
        }
    } else if (name.startsWith(QLatin1String("garbage"))) {
        const char nonsense[] = "KBDI\x01\0\0\0\xff\xff\xff\xff\xff\xff\xff\x7f not an image";
        [[maybe_unused]] const ssize_t written = pwrite(request.resultFd, nonsense, sizeof nonsense, 0);
        reportDone(request.reportFd);
        return 0;
    }
    return 1;
}

} // namespace

int main()
{
    return runDecoderLauncher(3, misbehave);
}
