#ifndef DAUBRICK_OBJECTMODEL_H
#define DAUBRICK_OBJECTMODEL_H

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

// A list of QObject pointers for QML views. Each row hands its object to the
// delegate through the role "item". The model never owns what it lists; only
// deleteAll() deletes the objects.
//
// A highlighted row follows the pointer, a selected row is the one last
// confirmed by triggerSelected(); subclasses act on a confirmation in
// onSelected().
class ObjectModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int highlighted READ highlighted WRITE setHighlighted NOTIFY highlightedChanged)
    Q_PROPERTY(int selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    enum Roles { ItemRole = Qt::UserRole + 1 };

    explicit ObjectModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int highlighted() const { return m_highlighted; }
    void setHighlighted(int row);
    int selected() const { return m_selected; }
    int count() const { return int(m_objects.size()); }
    bool isEmpty() const { return m_objects.isEmpty(); }

    Q_INVOKABLE QObject *get(int idx) const;
    Q_INVOKABLE void triggerSelected();

    void append(QObject *object);
    void prepend(QObject *object);
    void remove(QObject *object);
    void clear();
    void deleteAll();
    void selectObject(QObject *object);

signals:
    void highlightedChanged();
    void selectedChanged();
    void countChanged();
    void isEmptyChanged();

protected:
    virtual void onSelected();

private:
    void insertAt(int row, QObject *object);
    int indexOf(const QObject *object) const;

    int m_highlighted = -1;
    int m_selected = -1;
    // The guard makes an object deleted elsewhere while listed read as null
    // instead of dangling, and lets deleteAll() survive an object listed
    // twice or together with its parent. The plain pointer keeps the row
    // findable by remove() from a handler of the object's destroyed().
    struct Entry
    {
        QObject *address;
        QPointer<QObject> guard;
    };
    QList<Entry> m_objects;
};

#endif
