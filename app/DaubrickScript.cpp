// Command-log replay, a development aid reached only by invoking onRunScript
// by name: every logged command runs on the current project as an edit from
// the interface would, and "report.txt" in the working folder gets the time
// each one took.
#include "Daubrick.h"

#include "Command.h"
#include "CommandLog.h"
#include "CommandRegistry.h"
#include "FileDialogs.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

void Daubrick::onRunScript()
{
    const QStringList chosen = FileDialogs::openFileNames(FileDialogs::Request());
    if (!chosen.isEmpty())
        runScript(chosen.first());
}

void Daubrick::runScript(const QString &path)
{
    // The commands work on a project; without one there is nothing to replay
    // them on.
    if (!m_project)
        return;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return;
    // The log is read whole first, through the reader that bounds what a
    // file can make it hold; a log that is not one, or is damaged anywhere,
    // runs nothing.
    QList<CommandLogEntry> entries;
    QString error;
    if (!readCommandLog(&log, &entries, &error))
        return;
    log.close();

    QFile reportFile(QStringLiteral("report.txt"));
    const bool reporting = reportFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    QTextStream report(&reportFile);
    if (reporting)
        report << "Running Script " << path << '\n'
               << QDateTime::currentDateTime().toString(Qt::TextDate) << '\n';

    QElapsedTimer timer;
    timer.start();
    for (const CommandLogEntry &entry : std::as_const(entries)) {
        Command *command = createCommand(entry.type, entry.properties);
        if (!command)
            continue;
        executeCommand(command, nullptr);
        if (reporting) {
            report << entry.name << ", " << timer.restart() << '\n';
            report.flush();
        }
    }
}
