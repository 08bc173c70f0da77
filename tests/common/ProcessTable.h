// The processes of the machine as /proc tells of them, for the tests and
// benchmarks that follow the decoder program's launcher and its decoders:
// each one's parent, state and the CPU it has spent.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <unistd.h>

struct ProcessEntry
{
    pid_t pid = 0;
    pid_t parent = 0;
    char state = 0;
    // Its own CPU and that of the children it has reaped.
    double cpuSeconds = 0;
};

inline QList<ProcessEntry> processTable()
{
    QList<ProcessEntry> found;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool number = false;
        const int pid = name.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state parent ... utime stime cutime cstime ...", where
        // the name may hold anything.
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (close < 0 || fields.size() < 15 || fields[0].isEmpty())
            continue;
        const double ticks = fields[11].toDouble() + fields[12].toDouble() + fields[13].toDouble() + fields[14].toDouble();
        found.append({pid_t(pid), pid_t(fields[1].toInt()), fields[0].at(0), ticks / tick});
    }
    return found;
}
