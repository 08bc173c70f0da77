#ifndef DAUBRICK_SINGLEAPPLICATION_H
#define DAUBRICK_SINGLEAPPLICATION_H

#include <QApplication>
#include <QStringList>

class SingleInstanceGuard;

// The application object of a program that runs once per user: a later start
// hands its command line to the running instance (see SingleInstanceGuard).
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv, const QString &key);
    ~SingleApplication() override;

    bool isRunning() const;
    // False, doing nothing, when no instance runs; otherwise whether the
    // running instance confirmed the message.
    bool sendMessage(const QString &message);

signals:
    void messageAvailable(const QString &message);

public slots:
    void checkForMessage();

private:
    SingleInstanceGuard *m_guard;
};

// The text a later start hands over: every argument after the program name
// as a file name (decoded as the system encodes file names, and made absolute
// against this start's working folder, since the running instance has
// another), joined by joinHandOverNames. Empty without arguments.
QString handOverText(int argc, char **argv);

// Every name followed by ";"; a ";" or a backslash inside a name is written
// after a backslash, so that no name can be taken for two.
QString joinHandOverNames(const QStringList &names);
// The names of a handed-over text, empty ones left out; a backslash
// without a character after it stands for itself.
QStringList splitHandOverText(const QString &text);

#endif
