// Feeds arbitrary text to the command-log reader and builds every command it
// accepts through the registry.
//
// Beyond "no crash, no hang, no sanitizer report" it checks that a refused log
// hands out nothing, and that the commands built from an accepted log write a
// log that reads back with the same commands in the same order.
//
// Long runs: the heap stays level, but AddressSanitizer keeps every distinct
// allocation stack until exit, and its frame-pointer unwinder, walking through
// Qt's frames (built without frame pointers), takes stale stack words for
// return addresses, so nearly every stack is new. A half-hour run's resident
// memory climbs to about 1 GB that way. ASAN_OPTIONS=malloc_context_size=0
// keeps it level and runs faster; replay a finding without it to see where
// its memory came from.

#include "Command.h"
#include "CommandLog.h"
#include "CommandRegistry.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registered = [] {
        registerCommandTypes();
        return true;
    }();
    (void)registered;

    QList<CommandLogEntry> entries;
    QString error;
    const QByteArray xml = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!readCommandLog(xml, &entries, &error)) {
        if (!entries.isEmpty() || error.isEmpty())
            abort();
        return 0;
    }

    QList<Command *> commands;
    for (const CommandLogEntry &entry : std::as_const(entries)) {
        if (Command *command = createCommand(entry.type, entry.properties))
            commands.append(command);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writeCommandLog(&buffer, commands))
        abort();
    QList<CommandLogEntry> again;
    if (!readCommandLog(buffer.data(), &again, &error) || again.size() != commands.size())
        abort();
    for (int i = 0; i < commands.size(); ++i) {
        if (again[i].type != QLatin1StringView(commands[i]->metaObject()->className()))
            abort();
    }
    qDeleteAll(commands);
    return 0;
}
