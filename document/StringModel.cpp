/*
 * Exposes a string list to views as a flat, single-role model. Changes go through append(),
 * remove() and clear(), which wrap the edit in the model's begin and end calls and then emit the
 * property signals.
 */
#include "StringModel.h"

StringModel::StringModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int StringModel::rowCount(const QModelIndex &parent) const
{
    // Rows of a flat list have no children.
    return parent.isValid() ? 0 : count();
}

QVariant StringModel::data(const QModelIndex &index, int role) const
{
    if (role != ItemRole || !index.isValid())
        return QString();
    return get(index.row());
}

QHash<int, QByteArray> StringModel::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}};
}

QString StringModel::get(int idx) const
{
    if (idx < 0 || idx >= count())
        return QString();
    return m_strings.at(idx);
}

void StringModel::append(const QString &string)
{
    // Taken before the insertion, since isEmptyChanged is emitted only when the state flips.
    const bool wasEmpty = isEmpty();
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_strings.append(string);
    endInsertRows();
    emit countChanged();
    if (wasEmpty)
        emit isEmptyChanged();
}

void StringModel::remove(const QString &string)
{
    // Removes the first match only; later duplicates stay.
    const int row = int(m_strings.indexOf(string));
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_strings.removeAt(row);
    endRemoveRows();
    emit countChanged();
    if (isEmpty())
        emit isEmptyChanged();
}

void StringModel::clear()
{
    if (isEmpty())
        return;
    // The last row is inclusive, so an empty list has to return before this.
    beginRemoveRows(QModelIndex(), 0, count() - 1);
    m_strings.clear();
    endRemoveRows();
    emit countChanged();
    emit isEmptyChanged();
}
