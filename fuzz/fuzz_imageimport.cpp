// Image import from memory: every format FreeImage detects by content, and
// DDS through SOIL. The fuzzer's first byte picks the file name the reader is
// given, so that both the SOIL path and FreeImage's name fallback are reached.
#include "FuzzImageInput.h"
#include "ImageDecoderProcess.h"
#include "ImageImport.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Small enough that no accepted header makes the decoders allocate more
// than the fuzzer's memory limit.
constexpr qint64 FuzzImportBytes = qint64(64) << 20;

// The decoder runs in a process of its own, where a sanitizer's report ends
// that process alone and the import is refused. The decoders write their
// reports where the launcher's standard error goes, which is a file of the
// harness's (a confined decoder opens nothing). A fault the report places in
// a codec library is what the decoder's process is there to contain: it is
// counted and the run goes on. One in the program's own code, or one the
// report does not place, ends the run as a finding.
std::string decoderReports;
int decoderReportFd = -1;
long containedFaults = 0;

void appendOption(const char *variable, const std::string &option)
{
    const char *current = std::getenv(variable);
    const std::string value = current && *current ? std::string(current) + ":" + option : option;
    setenv(variable, value.c_str(), 1);
}

// The folder the program's sources lie in, taken from this file's path.
std::string sourceRoot()
{
    std::string path = __FILE__;
    for (int level = 0; level < 2; ++level)
        path = path.substr(0, path.find_last_of('/'));
    return path + "/";
}

// Where the line of the report's first failed assertion starts; npos where
// it has none.
size_t assertionLine(const std::string &report)
{
    const size_t assertion = report.find("Assertion `");
    if (assertion == std::string::npos)
        return std::string::npos;
    const size_t end = report.rfind('\n', assertion);
    return end == std::string::npos ? 0 : end + 1;
}

// Whether the first frame of the report's stack that lies in the program's
// sources or in a codec library lies in a codec library.
bool faultIsInCodec(const std::string &report)
{
    static const char *const codecs[] = {"libfreeimage.so", "libSOIL.so",  "libjpeg.so",    "libpng16.so",
                                         "libtiff.so",      "libraw.so",   "libOpenEXR",    "libIlmImf",
                                         "libImath",        "libHalf",     "libIex",        "libopenjp2.so",
                                         "libwebp",         "libjxrglue",  "libjpegxr.so",  "libz.so"};
    const std::string root = sourceRoot();
    // A failed assertion names its source file and aborts without a stack:
    // "program: file:line: function: Assertion `...' failed." The program's
    // own files are named by their full paths; a codec's, by its own.
    const size_t assertion = assertionLine(report);
    if (assertion != std::string::npos) {
        const size_t file = report.find(": ", assertion);
        if (file != std::string::npos && file < report.find("Assertion `", assertion))
            return report.compare(file + 2, root.size(), root) != 0;
    }
    size_t at = 0;
    while (at < report.size()) {
        size_t end = report.find('\n', at);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(at, end - at);
        at = end + 1;
        const size_t frame = line.find_first_not_of(' ');
        if (frame == std::string::npos || line[frame] != '#' || line.find(" in ") == std::string::npos)
            continue;
        for (const char *codec : codecs) {
            if (line.find(codec) != std::string::npos)
                return true;
        }
        if (line.find(root) != std::string::npos && line.find(root + "build") == std::string::npos)
            return false;
    }
    return false;
}

bool reportIsFault(const std::string &report)
{
    static const char *const markers[] = {"Sanitizer", "runtime error:", "terminate called", "Assertion `"};
    for (const char *marker : markers) {
        if (report.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

void stopOnDecoderReport(const uint8_t *data, size_t size)
{
    const off_t bytes = lseek(decoderReportFd, 0, SEEK_END);
    if (bytes <= 0)
        return;
    std::string report(size_t(bytes), '\0');
    if (pread(decoderReportFd, report.data(), report.size(), 0) != bytes)
        report.clear();
    // The next decoder's report starts the file again.
    if (ftruncate(decoderReportFd, 0) != 0)
        std::abort();
    // What a codec library writes of its own accord is no fault: LibRaw's
    // libjpeg, say, warns of corrupt data on standard error. Only a
    // sanitizer's report, a failed assertion or an uncaught exception is.
    if (!reportIsFault(report))
        return;
    if (faultIsInCodec(report)) {
        // A sanitizer's summary, or the line of a failed assertion.
        size_t at = report.find("SUMMARY: ");
        if (at == std::string::npos)
            at = assertionLine(report);
        const std::string summary =
            at == std::string::npos ? "no summary\n" : report.substr(at, report.find('\n', at) + 1 - at);
        // The first input of each kind of fault is kept, in the current
        // folder, to be looked at.
        char kept[64];
        std::snprintf(kept, sizeof kept, "contained-%016zx", std::hash<std::string>()(summary));
        if (FILE *file = std::fopen(kept, "wbx")) {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
        std::fprintf(stderr, "Contained in the decoder (%ld so far, %s): %s", ++containedFaults, kept,
                     summary.c_str());
        return;
    }
    std::fprintf(stderr, "==== The decoder process reported (%s):\n%s", decoderReports.c_str(), report.c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FreeImage_Initialise();
    char path[] = "/tmp/fuzz_imageimport-decoder-reports-XXXXXX";
    decoderReportFd = mkostemp(path, O_APPEND | O_CLOEXEC);
    if (decoderReportFd < 0) {
        std::perror("mkostemp");
        std::abort();
    }
    decoderReports = path;
    // Gone with a run that ends well; a report stays.
    std::atexit([] {
        if (lseek(decoderReportFd, 0, SEEK_END) == 0)
            unlink(decoderReports.c_str());
    });
    // As in the shipped decoder, a request for more memory than there is
    // fails rather than ends the process: the decoder's limits see to it.
    appendOption("ASAN_OPTIONS", "allocator_may_return_null=1");
    // The launcher, started now, and every decoder it starts write their
    // reports into the file.
    const int standardError = dup(2);
    if (standardError < 0 || dup2(decoderReportFd, 2) < 0)
        std::abort();
    prepareImageDecoder();
    dup2(standardError, 2);
    close(standardError);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzImageInput input(data, size);
    if (FIBITMAP *bitmap = loadImageFromDevice(&input.file, input.name, FuzzImportBytes))
        FreeImage_Unload(bitmap);
    stopOnDecoderReport(data, size);
    return 0;
}
