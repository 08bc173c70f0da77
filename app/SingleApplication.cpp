/*
 * Passes the single-instance work on to a guard object and converts command-line file names to and
 * from one text. A later start builds the text with handOverText and sends it; the receiver, told
 * by messageAvailable, can recover the names with splitHandOverText.
 */
#include "SingleApplication.h"

#include "SingleInstanceGuard.h"

#include <QDir>
#include <QFile>

SingleApplication::SingleApplication(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv)
    , m_guard(new SingleInstanceGuard(key, this))
{
    connect(m_guard, &SingleInstanceGuard::messageAvailable, this, &SingleApplication::messageAvailable);
}

SingleApplication::~SingleApplication()
{
    // Deleted here although it is a child object, so that it goes while the QApplication still
    // exists; the QObject base would delete it only later.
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

namespace {
constexpr QChar separator = QLatin1Char(';');
constexpr QChar escape = QLatin1Char('\\');
} // namespace

QString handOverText(int argc, char **argv)
{
    QStringList names;
    const QDir here = QDir::current();
    for (int i = 1; i < argc; ++i) {
        const QString name = QFile::decodeName(argv[i]);
        // An empty argument would otherwise turn into the working folder itself.
        if (!name.isEmpty())
            names << here.absoluteFilePath(name);
    }
    return joinHandOverNames(names);
}

QString joinHandOverNames(const QStringList &names)
{
    QString text;
    for (const QString &name : names) {
        for (const QChar c : name) {
            // The name "a;b" is written as "a\;b" and then closed by its own ";".
            if (c == separator || c == escape)
                text += escape;
            text += c;
        }
        text += separator;
    }
    return text;
}

QStringList splitHandOverText(const QString &text)
{
    QStringList names;
    QString name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Tested before the separator, so that an escaped ";" joins the name instead of ending it.
        if (c == escape && i + 1 < text.size()) {
            name += text.at(++i);
        } else if (c == separator) {
            if (!name.isEmpty())
                names << name;
            name.clear();
        } else {
            name += c;
        }
    }
    // Takes a last name that has no ";" after it.
    if (!name.isEmpty())
        names << name;
    return names;
}
