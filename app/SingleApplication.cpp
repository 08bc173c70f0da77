#include "SingleApplication.h"

#include "SingleInstanceGuard.h"

SingleApplication::SingleApplication(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv)
    , m_guard(new SingleInstanceGuard(key, this))
{
    connect(m_guard, &SingleInstanceGuard::messageAvailable, this, &SingleApplication::messageAvailable);
}

SingleApplication::~SingleApplication()
{
    delete m_guard;
}

bool SingleApplication::isRunning() const
{
    return m_guard->isRunning();
}

bool SingleApplication::sendMessage(const QString &message)
{
    return m_guard->sendMessage(message);
}

void SingleApplication::checkForMessage()
{
    m_guard->checkForMessage();
}

QString handOverText(int argc, char **argv)
{
    QString text;
    for (int i = 1; i < argc; ++i) {
        text += QString::fromLatin1(argv[i]);
        text += QLatin1Char(';');
    }
    return text;
}
