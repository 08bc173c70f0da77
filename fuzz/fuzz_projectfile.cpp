// Feeds arbitrary bytes to the project-file reader, as opening a .dkw file
// does. Beyond "no crash, no hang, no sanitizer report" it checks that a
// failed read hands out no project.
//
// Pictures are held to 16 MiB each so that the harness stays within the
// fuzzer's memory limit; the checks against the limit are the same code.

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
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
    const int result = loadProjectFromDevice(&buffer, &project, qint64(1) << 24);
    if (result != ProjectFileOk && project)
        abort();
    delete project;
    // Layer thumbnails are released through the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
