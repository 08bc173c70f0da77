// The image decoder: the program that decodes image files for the editor,
// each in a process of its own, so that whatever a damaged or hostile file
// makes the decoders do (crash, loop, allocate without end) ends that
// process and never the editor, which holds the user's work.
//
//     daubrick-decoder <editor's pid>
//
// Started by the editor with a socket as descriptor 3, it loads its
// libraries, warms them on a small picture of its own, and then launches a
// fresh decoder for each request (DecoderProtocol.h), until the editor
// closes the socket or ends.
#include "DecodeLimits.h"
#include "DecoderProtocol.h"
#include "DecodedImageTransfer.h"
#include "DescriptorDevice.h"
#include "ImageDecode.h"

#include <FreeImage.h>
#include <QBuffer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// A sanitizer reserves terabytes of address space for itself, so an
// address-space limit would stop it at once; the editor's watch of the
// memory in use bounds a sanitized decoder instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DECODER_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DECODER_UNDER_SANITIZER 1
#endif
#endif

namespace {

constexpr int ControlFd = 3;

void discardFreeImageMessage(FREE_IMAGE_FORMAT, const char *) {}

bool parseNumber(const char *text, qint64 &value)
{
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0)
        return false;
    value = v;
    return true;
}

void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

qint64 cpuSecondsUsed()
{
    rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1;
}

void limitAddressSpace([[maybe_unused]] qint64 bytes)
{
#ifndef DECODER_UNDER_SANITIZER
    // On top of what the libraries already map.
    qint64 mapped = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        long long pages = 0;
        if (std::fscanf(statm, "%lld", &pages) == 1)
            mapped = qint64(pages) * sysconf(_SC_PAGESIZE);
        std::fclose(statm);
    }
    setLimit(RLIMIT_AS, rlim_t(mapped + bytes), rlim_t(mapped + bytes));
#endif
}

// Raises this process's bounds to what the declared picture needs, and
// tells the editor, which watches the same bounds from outside.
class Limits : public DecodeMonitor
{
public:
    Limits(int reportFd, qint64 hardCpuSeconds)
        : m_reportFd(reportFd)
        , m_hardCpuSeconds(hardCpuSeconds)
    {
    }

    void sizeDeclared(qint64 pixels, qint64 bytes) override
    {
        reportSize(m_reportFd, pixels, bytes);
        const qint64 cpu = qMin(m_hardCpuSeconds, cpuSecondsUsed() + DecodeLimits::decodeMilliseconds(pixels) / 1000);
        setLimit(RLIMIT_CPU, rlim_t(cpu), rlim_t(m_hardCpuSeconds));
        limitAddressSpace(DecodeLimits::decodeBytes(bytes));
    }

private:
    int m_reportFd;
    qint64 m_hardCpuSeconds;
};

// One file, in a process of its own: bounded, decoded, handed back.
int decodeOne(const DecodeRequest &request)
{
    DescriptorDevice input(request.imageFd);
    if (!input.isOpen() || !input.seek(request.start))
        return 3;
    const qint64 headerSeconds = DecodeLimits::headerMilliseconds(input.size() - request.start) / 1000;
    const qint64 hardCpuSeconds = cpuSecondsUsed() + headerSeconds
                                  + DecodeLimits::decodeMilliseconds(request.maxBytes / 4) / 1000;
    setLimit(RLIMIT_CPU, rlim_t(cpuSecondsUsed() + headerSeconds), rlim_t(hardCpuSeconds));
    limitAddressSpace(DecodeLimits::BaseBytes);

    Limits limits(request.reportFd, hardCpuSeconds);
    const DecodedImage image = decodeImage(&input, request.fileName, request.maxBytes, request.mode, &limits);
    if (!writeDecodedImage(request.resultFd, image))
        return 4;
    reportDone(request.reportFd);
    // Nothing of this process outlives it: no need to free what it holds.
    return 0;
}

// A picture of the launcher's own through the whole of a colour JPEG's
// import, so that the code and tables every decoder needs are loaded before
// the first file comes: each decoder starts as a copy of the launcher.
void warmUp()
{
    FIBITMAP *picture = FreeImage_Allocate(16, 16, 24);
    FIMEMORY *memory = FreeImage_OpenMemory();
    BYTE *bytes = nullptr;
    DWORD size = 0;
    if (picture && memory && FreeImage_SaveToMemory(FIF_JPEG, picture, memory, 90)
        && FreeImage_AcquireMemory(memory, &bytes, &size)) {
        QByteArray jpeg(reinterpret_cast<const char *>(bytes), qsizetype(size));
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::ReadOnly);
        const DecodedImage image = decodeImage(&buffer, QStringLiteral("warm-up.jpg"), MaxImportBytes,
                                               DecodeMode::Import);
        if (image.bitmap)
            FreeImage_Unload(image.bitmap);
    }
    if (memory)
        FreeImage_CloseMemory(memory);
    if (picture)
        FreeImage_Unload(picture);
}

} // namespace

int main(int argc, char **argv)
{
    // Dies with the editor, also when the editor died before this line.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    qint64 editor = 0;
    if (argc != 2 || !parseNumber(argv[1], editor) || getppid() != pid_t(editor))
        return 2;
    setLimit(RLIMIT_CORE, 0, 0);
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(discardFreeImageMessage);
    warmUp();
    return runDecoderLauncher(ControlFd, decodeOne);
}
