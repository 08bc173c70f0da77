#ifndef DAUBRICK_PROPERTYCOMMAND_H
#define DAUBRICK_PROPERTYCOMMAND_H

#include "Command.h"

#include <QPointer>
#include <QVariant>

// One change of one Qt property of any object. The target may go away while
// the command sits in the history; undo and redo then do nothing.
class PropertyCommand : public HistoryCommand
{
    Q_OBJECT
public:
    PropertyCommand(QObject *target, const QString &propertyName);

    QString propertyName() const { return m_propertyName; }
    QObject *target() const { return m_target; }
    QVariant newValue() const { return m_newValue; }
    QVariant oldValue() const { return m_oldValue; }

    // Stores the value and writes it at once, before the command is executed.
    void setValue(const QVariant &value);

    void prepare(Project *project) override;
    void undo() override;
    void redo() override;
    bool mergeWith(HistoryCommand *next) override;

    // An int property given a double takes its integer part.
    static QVariant convertedValue(const QVariant &current, const QVariant &value);

private:
    void write(const QVariant &value);

    QPointer<QObject> m_target;
    QString m_propertyName;
    QVariant m_newValue;
    QVariant m_oldValue;
    QPointer<Project> m_project;
};

#endif
