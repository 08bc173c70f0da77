// Feeds arbitrary bytes to the brush preset page reader, as loading a shared
// page file does. Beyond "no crash, no hang, no sanitizer report" it checks
// that a failed read changes nothing and that a page read whole is written
// and read back to the same bytes.

#include "BrushPresets.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_presetpage";
    static char *argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BrushPresetManager::createInstance();
    BrushPresetManager *m = BrushPresetManager::instance();
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const int tips = m->dabCount();
    const PresetPageResult result = m->readPresetPage(&buffer);
    if (result != PresetPageResult::Ok) {
        if (m->pageCount() != 0 || m->dabCount() != tips)
            abort();
    } else {
        QByteArray once, twice;
        QBuffer first(&once), second(&twice);
        first.open(QIODevice::WriteOnly);
        if (m->writePresetPage(m->page(0), &first) != PresetPageResult::Ok)
            abort();
        QBuffer again(&once);
        again.open(QIODevice::ReadOnly);
        if (m->readPresetPage(&again) != PresetPageResult::Ok)
            abort();
        second.open(QIODevice::WriteOnly);
        if (m->writePresetPage(m->page(1), &second) != PresetPageResult::Ok || once != twice)
            abort();
    }
    BrushPresetManager::destroyInstance();
    return 0;
}
