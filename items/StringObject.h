#ifndef DAUBRICK_STRINGOBJECT_H
#define DAUBRICK_STRINGOBJECT_H

#include <QObject>
#include <QString>

// One string as a list item: an ObjectModel row whose delegate shows `name`.
class StringObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
public:
    explicit StringObject(const QString &name);

    QString name() const { return m_name; }

private:
    QString m_name;
};

#endif
