// Feeds arbitrary bytes to the project-file reader, as opening a .dkw file
// does. Beyond "no crash, no hang, no sanitizer report" it checks that a
// failed read hands out no project.
//
// Pictures are held to 16 MiB each so that most inputs stay small; the checks
// against the limit are the same code. With DAUBRICK_FUZZ_FULL_LIMIT=1 in the
// environment the harness uses the limit of opening a project instead, so
// that large declared sizes (and what the reader does with them: thumbnails,
// the sum of a file's pictures) are explored; run it with -rss_limit_mb=2048.

#include "Filter.h"
#include "FilterRegistry.h"
#include "Project.h"
#include "ProjectFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace {

// An adjustment the reader can create by name, so that parameters reach a
// filter.
class FuzzFilter : public PointFilter
{
public:
    FuzzFilter() : PointFilter(QStringLiteral("Fuzz")) {}
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
};

qint64 pictureLimit = qint64(1) << 24;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (qgetenv("DAUBRICK_FUZZ_FULL_LIMIT") == "1")
        pictureLimit = MaxProjectImageBytes;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_projectfile";
    static char *argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    registerFilterClass(QStringLiteral("TestLevelFilter"), []() -> Filter * { return new FuzzFilter; });
    registerFilterClass(QStringLiteral("CurvesFilter"), []() -> Filter * { return new FuzzFilter; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Project *project = nullptr;
    const int result = loadProjectFromDevice(&buffer, &project, pictureLimit);
    if (result != ProjectFileOk && project)
        abort();
    delete project;
    // Layer thumbnails are released through the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
