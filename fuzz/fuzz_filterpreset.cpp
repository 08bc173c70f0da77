// Feeds arbitrary bytes to the filter preset reader, as loading a preset file
// that came from another machine does. The first two bytes pick the filter
// (a little-endian index into the registered classes, wrapped); the rest is
// the file. Beyond "no crash, no hang, no sanitizer report" (a stored value
// outside an enumeration held in an enum-typed field is one), a preset that
// loads is saved again, and the saved file loads into the same kind of
// filter.

#include "Filter.h"
#include "FilterPresets.h"
#include "FilterRegistry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir *folder;
QStringList classes;

bool writeFile(const QString &path, const char *data, size_t size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data, qint64(size)) == qint64(size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_filterpreset";
    static char *argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    registerFilterClasses();
    classes = registeredFilterClasses();
    folder = new QTemporaryDir;
    return classes.isEmpty() || !folder->isValid();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QString className = classes.at(int((data[0] | data[1] << 8) % classes.size()));
    const QString path = folder->filePath(QStringLiteral("in.preset"));
    if (!writeFile(path, reinterpret_cast<const char *>(data) + 2, size - 2))
        abort();
    Filter *filter = createFilter(className);
    if (!filter)
        abort();
    if (loadFilterPreset(filter, path)) {
        const QString saved = folder->filePath(QStringLiteral("out.preset"));
        QString error;
        if (!saveFilterPreset(filter, saved, &error))
            abort();
        Filter *again = createFilter(className);
        if (!again || !loadFilterPreset(again, saved, &error))
            abort();
        destroyFilter(again);
    }
    destroyFilter(filter);
    return 0;
}
