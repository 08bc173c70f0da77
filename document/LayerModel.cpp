/*
 * Edits the project's layer list at once on the calling thread, then brings the rows shown to
 * views into step, directly on the model's own thread and through a queued call from another.
 * Until that call runs the two lists can differ, and reads here answer from the shown rows. Each
 * replay carries the index found at edit time, so replays must run in edit order.
 */
#include "LayerModel.h"

#include "Layer.h"
#include "Project.h"
#include "TsanAnnotations.h"

#include <QThread>

LayerModel::LayerModel(Project *project, QObject *parent)
    : QAbstractListModel(parent), m_project(project)
{
}

int LayerModel::rowCount(const QModelIndex &) const
{
    return int(m_rows.size());
}

QVariant LayerModel::data(const QModelIndex &index, int role) const
{
    if (role != LayerRole || !index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    // A layer deleted while its row is still shown gives a valid variant holding a null object.
    return QVariant::fromValue<QObject *>(m_rows.at(index.row()).data());
}

QHash<int, QByteArray> LayerModel::roleNames() const
{
    return {{LayerRole, "layer"}};
}

int LayerModel::count() const
{
    return int(m_rows.size());
}

QVariant LayerModel::get(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return QVariant();
    return QVariant::fromValue<QObject *>(m_rows.at(index).data());
}

void LayerModel::insertLayer(Layer *layer, Layer *above)
{
    QList<Layer *> &layers = m_project->layers;
    int row;
    // Passing the layer itself as above appends it at the bottom.
    if (above == layer)
        row = int(layers.size());
    else {
        // The new layer takes the row of above and pushes it down: with above at row 1, it lands
        // at 1 and above moves to 2. Null or an unlisted layer means row 0.
        row = above ? int(layers.indexOf(above)) : 0;
        if (row < 0)
            row = 0;
    }
    layers.insert(row, layer);

    if (QThread::currentThread() == thread())
        presentInsert(row, QPointer<Layer>(layer));
    else
        // Guarded now, while the layer surely lives: a command may delete it
        // before the replay runs.
        QMetaObject::invokeMethod(this, Tsan::job(this, [this, row, guarded = QPointer<Layer>(layer)] {
            presentInsert(row, guarded);
        }), Qt::QueuedConnection);
}

void LayerModel::removeLayer(Layer *layer)
{
    QList<Layer *> &layers = m_project->layers;
    const int row = int(layers.indexOf(layer));
    if (row < 0)
        return;
    // Only the list entry goes; the layer is not deleted here.
    layers.removeAt(row);

    if (QThread::currentThread() == thread())
        presentRemove(row);
    else
        QMetaObject::invokeMethod(this, Tsan::job(this, [this, row] { presentRemove(row); }), Qt::QueuedConnection);
}

void LayerModel::presentInsert(int row, const QPointer<Layer> &layer)
{
    row = qBound(0, row, int(m_rows.size()));
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, layer);
    endInsertRows();
    emit countChanged();
}

void LayerModel::presentRemove(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    emit countChanged();
}
