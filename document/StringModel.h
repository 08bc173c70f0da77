#ifndef DAUBRICK_STRINGMODEL_H
#define DAUBRICK_STRINGMODEL_H

#include <QAbstractListModel>
#include <QStringList>

// A list of strings for QML views; each row hands its string to the delegate
// through the role "item".
class StringModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    enum Roles { ItemRole = Qt::UserRole + 1 };

    explicit StringModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Every read outside the list or of another role gives an empty string,
    // so that QML text bindings never see undefined.
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_strings.size()); }
    bool isEmpty() const { return m_strings.isEmpty(); }

    Q_INVOKABLE QString get(int idx) const;

    void append(const QString &string);
    void remove(const QString &string);
    void clear();

signals:
    void countChanged();
    void isEmptyChanged();

private:
    QStringList m_strings;
};

#endif
