#ifndef DAUBRICK_SINGLEAPPLICATION_H
#define DAUBRICK_SINGLEAPPLICATION_H

#include <QApplication>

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

// The text a later start hands over: every argument after the program name,
// its bytes taken as Latin-1, each followed by ";". Empty without arguments.
QString handOverText(int argc, char **argv);

#endif
