/*
 * Changes one property of an object and can put the earlier value back. The old value is read at
 * construction, setValue stores and writes the new one, and undo and redo both go through write,
 * which handles a vanished target and the locking.
 */
#include "PropertyCommand.h"

#include "Layer.h"
#include "Project.h"

#include <QMutexLocker>

namespace {
// Shared by all property commands, so mergeWith still has to compare target and property name.
const char propertyMergeKey[] = "PropertyCommand";
}

PropertyCommand::PropertyCommand(QObject *target, const QString &propertyName)
    : m_target(target), m_propertyName(propertyName)
{
    mergeKey = propertyMergeKey;
    // Must happen before the property changes, as this is the value undo writes.
    if (target)
        m_oldValue = target->property(propertyName.toLatin1().constData());
}

QVariant PropertyCommand::convertedValue(const QVariant &current, const QVariant &value)
{
    // 2.9 becomes 2 and -2.9 becomes -2; other type pairs pass through unchanged.
    if (current.typeId() == QMetaType::Int && value.typeId() == QMetaType::Double)
        return QVariant(int(value.toDouble()));
    return value;
}

void PropertyCommand::setValue(const QVariant &value)
{
    m_newValue = convertedValue(m_oldValue, value);
    redo();
}

void PropertyCommand::prepare(Project *project)
{
    m_project = project;
}

void PropertyCommand::write(const QVariant &value)
{
    QObject *target = m_target.data();
    if (!target)
        return;
    // The compositor reads layers under their project's mutex, so a layer is
    // written under the mutex of the project it belongs to, which need not be
    // the one the command was executed on.
    Project *owner = m_project.data();
    if (auto *layer = qobject_cast<Layer *>(target))
        owner = layer->project();
    if (owner) {
        QMutexLocker locker(&owner->projectMutex);
        target->setProperty(m_propertyName.toLatin1().constData(), value);
    } else {
        target->setProperty(m_propertyName.toLatin1().constData(), value);
    }
}

void PropertyCommand::undo()
{
    write(m_oldValue);
}

void PropertyCommand::redo()
{
    write(m_newValue);
}

bool PropertyCommand::mergeWith(HistoryCommand *next)
{
    auto *other = qobject_cast<PropertyCommand *>(next);
    if (!other || other->m_target != m_target || other->m_propertyName != m_propertyName)
        return false;
    // The old value stays: 10 to 20 followed by 20 to 35 becomes 10 to 35.
    m_newValue = other->m_newValue;
    return true;
}
