#ifndef DAUBRICK_QMLMESSAGES_H
#define DAUBRICK_QMLMESSAGES_H

// Collects every message Qt gives that names a QML file (a ReferenceError or
// TypeError in a binding, a failed load), so that a test can fail on it;
// other messages go on to the handler that was in place.

#include <QStringList>
#include <QtGlobal>

namespace qmlmessages {

inline QStringList &collected()
{
    static QStringList messages;
    return messages;
}

inline QtMessageHandler &previous()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("qrc:")) || message.contains(QLatin1String(".qml")))
        collected() << message;
    else if (previous())
        previous()(type, context, message);
}

inline void install()
{
    previous() = qInstallMessageHandler(collect);
}

inline void uninstall()
{
    qInstallMessageHandler(previous());
}

} // namespace qmlmessages

#endif
