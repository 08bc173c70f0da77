#ifndef DAUBRICK_COMMAND_H
#define DAUBRICK_COMMAND_H

#include <QList>
#include <QObject>
#include <QString>

class Project;

// The base of every edit: something with a display name that is executed once
// on a project.
class Command : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
public:
    explicit Command(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);

    virtual void execute(Project *project) = 0;

    // Executes the command on the project and tells whether the caller still
    // owns it (and so must delete it). A history command that was handed to
    // the project belongs to it from then on, even while it waits on the
    // command thread; its failed flag must not be read after that, as the
    // command thread may already have run it.
    static bool executeOn(Command *command, Project *project);

signals:
    void nameChanged();

private:
    QString m_name;
};

// An undoable command: prepared on the GUI thread, applied under the project
// mutex, then kept by the project's undo stack.
class HistoryCommand : public Command
{
    Q_OBJECT
public:
    HistoryCommand();
    ~HistoryCommand() override;

    void execute(Project *project) override;

    virtual void prepare(Project *project);
    virtual void apply(Project *project);
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual bool runsOnCommandThread();
    virtual bool mergeWith(HistoryCommand *next);

    QObject *ownedObject = nullptr;
    int layerIndex = -1;
    // Commands merge only when their keys are the same pointer.
    const char *mergeKey = nullptr;
    bool failed = false;
    // For a command that runs on the command thread: the stroke whose queued
    // dabs it commits. Given by the project when the command is submitted.
    quint64 strokeSerial = 0;
};

// Groups commands into one history entry; every operation runs on the
// children in the order they were added, undo included.
class CompositeCommand : public HistoryCommand
{
    Q_OBJECT
public:
    CompositeCommand();
    ~CompositeCommand() override;

    void prepare(Project *project) override;
    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    QList<HistoryCommand *> children;
};

#endif
