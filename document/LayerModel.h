#ifndef DAUBRICK_LAYERMODEL_H
#define DAUBRICK_LAYERMODEL_H

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class Layer;
class Project;

// The project's layer stack as a list for the layers panel; row 0 is the top
// layer.
//
// The project's list changes under the project mutex on whichever thread runs
// the command, but views may only hear of changes on the thread the model
// lives on. The model therefore presents its own copy of the rows and replays
// each change there, in order.
class LayerModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Roles { LayerRole = Qt::UserRole + 1 };

    explicit LayerModel(Project *project, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const;
    Q_INVOKABLE QVariant get(int index) const;

    // The only changes of the project's layer list; the caller holds the
    // project mutex.
    void insertLayer(Layer *layer, Layer *above);
    void removeLayer(Layer *layer);

signals:
    void countChanged();

private:
    void presentInsert(int row, const QPointer<Layer> &layer);
    void presentRemove(int row);

    Project *m_project;
    QList<QPointer<Layer>> m_rows;
};

#endif
