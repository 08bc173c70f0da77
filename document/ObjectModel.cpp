#include "ObjectModel.h"

#include <QQmlEngine>

ObjectModel::ObjectModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ObjectModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant ObjectModel::data(const QModelIndex &index, int role) const
{
    if (role != ItemRole || !index.isValid() || index.row() < 0 || index.row() >= count())
        return QVariant();
    return QVariant::fromValue<QObject *>(m_objects.at(index.row()).guard.data());
}

QHash<int, QByteArray> ObjectModel::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}};
}

void ObjectModel::setHighlighted(int row)
{
    if (row == m_highlighted)
        return;
    m_highlighted = row;
    emit highlightedChanged();
}

QObject *ObjectModel::get(int idx) const
{
    if (idx < 0 || idx >= count())
        return nullptr;
    return m_objects.at(idx).guard.data();
}

void ObjectModel::triggerSelected()
{
    if (m_highlighted < 0 || m_highlighted >= count())
        return;
    m_selected = m_highlighted;
    onSelected();
    // Signalled on every confirmation, also of the same row, so that views
    // can react to a repeated choice.
    emit selectedChanged();
}

void ObjectModel::onSelected()
{
}

void ObjectModel::insertAt(int row, QObject *object)
{
    // The objects handed to QML through get() stay the program's: the
    // garbage collector must never delete a tool, filter or project.
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    const bool wasEmpty = isEmpty();
    beginInsertRows(QModelIndex(), row, row);
    m_objects.insert(row, Entry{object, QPointer<QObject>(object)});
    endInsertRows();
    emit countChanged();
    if (wasEmpty)
        emit isEmptyChanged();
}

void ObjectModel::append(QObject *object)
{
    insertAt(count(), object);
}

void ObjectModel::prepend(QObject *object)
{
    insertAt(0, object);
}

int ObjectModel::indexOf(const QObject *object) const
{
    if (!object)
        return -1;
    for (int i = 0; i < count(); ++i) {
        if (m_objects.at(i).address == object)
            return i;
    }
    return -1;
}

void ObjectModel::remove(QObject *object)
{
    const int row = indexOf(object);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_objects.removeAt(row);
    endRemoveRows();
    emit countChanged();
    if (isEmpty())
        emit isEmptyChanged();
}

void ObjectModel::clear()
{
    if (isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, count() - 1);
    m_objects.clear();
    endRemoveRows();
    emit countChanged();
    emit isEmptyChanged();
}

void ObjectModel::deleteAll()
{
    const QList<Entry> listed = m_objects;
    clear();
    // Deleting one object may delete another listed one (its child) or the
    // same object may be listed twice; their guards are null by then.
    for (const Entry &entry : listed)
        delete entry.guard.data();
}

void ObjectModel::selectObject(QObject *object)
{
    const int row = indexOf(object);
    if (row < 0)
        return;
    setHighlighted(row);
    triggerSelected();
}
