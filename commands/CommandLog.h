#ifndef DAUBRICK_COMMANDLOG_H
#define DAUBRICK_COMMANDLOG_H

#include <QList>
#include <QString>
#include <QVariantMap>

class Command;
class QByteArray;
class QIODevice;
class QXmlStreamWriter;

// A command log is XML: a "CaptainsLog" root holding, in execution order,
// "Command" elements whose "Name" attribute is the display name and "Type"
// the registered class name, each holding "Property" elements with a "Name"
// attribute and the value in the variant XML form.

// One logged command, ready for createCommand.
struct CommandLogEntry
{
    QString name;
    QString type;
    QVariantMap properties;
};

// Limits on what a log may hold; a log past any of them is refused whole, so
// that no file can make the reader take unbounded memory or stack.
inline constexpr qint64 CommandLogMaxBytes = 16 * 1024 * 1024;
inline constexpr int CommandLogMaxElements = 1 << 19;
inline constexpr int CommandLogMaxDepth = 128;

// Writes one command into the element the writer has open: its name and most
// derived class name as attributes, then one "Property" per Qt property from
// name on, in meta-object order. False when the writer reports an error.
bool writeCommandXml(Command *command, QXmlStreamWriter *writer);

// Writes a whole log of the commands, in order. False on a write error.
bool writeCommandLog(QIODevice *device, const QList<Command *> &commands);

// Reads a whole log. On any fault (not a log, not well-formed, truncated, past
// a limit) it returns false with no entries and a message in error. Other
// children of the root and of "Command" are skipped; a property named twice
// keeps its last value.
bool readCommandLog(QIODevice *device, QList<CommandLogEntry> *entries, QString *error);
bool readCommandLog(const QByteArray &xml, QList<CommandLogEntry> *entries, QString *error);

#endif
