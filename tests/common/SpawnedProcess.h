#ifndef DAUBRICK_TESTS_SPAWNEDPROCESS_H
#define DAUBRICK_TESTS_SPAWNEDPROCESS_H

// A child process started with posix_spawn, its output and error merged
// into one pipe. QProcess starts a child by a clone that shares this
// process's memory until the child execs, and ThreadSanitizer's hook on
// clone takes it for a fork made here: from then on it checks nothing on
// the thread that started the child and kills the process when it next
// starts a thread. posix_spawn clones inside the C library, out of the
// hook's reach.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class SpawnedProcess
{
public:
    SpawnedProcess(const QString &program, const QStringList &arguments,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                   const QString &workingDirectory = QString())
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_output = fds[0];
        QByteArrayList args {QFile::encodeName(program)};
        for (const QString &a : arguments)
            args << a.toLocal8Bit();
        QByteArrayList env;
        for (const QString &e : environment.toStringList())
            env << e.toLocal8Bit();
        std::vector<char *> argv, envp;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (QByteArray &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        const QByteArray folder = QFile::encodeName(workingDirectory);
        if (!folder.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~SpawnedProcess()
    {
        if (running()) {
            kill();
            waitForExit(-1);
        }
        if (m_output >= 0)
            ::close(m_output);
    }
    SpawnedProcess(const SpawnedProcess &) = delete;
    SpawnedProcess &operator=(const SpawnedProcess &) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    QByteArray output() const { return m_read; }
    bool exitedNormally() const { return m_reaped && WIFEXITED(m_status); }
    int exitCode() const { return exitedNormally() ? WEXITSTATUS(m_status) : -1; }
    bool killed() const { return m_reaped && WIFSIGNALED(m_status); }

    bool running()
    {
        if (!started() || m_reaped)
            return false;
        // What the child wrote so far, so that it never blocks on a full pipe.
        while (readSome(QDeadlineTimer(0))) {
        }
        return !reap(WNOHANG);
    }
    void kill()
    {
        if (started() && !m_reaped)
            ::kill(m_pid, SIGKILL);
    }

    // Reads output until it holds text, the child closes it, or ms pass
    // (-1: no limit).
    bool waitForOutput(const QByteArray &text, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!m_read.contains(text) && readSome(deadline)) {
        }
        return m_read.contains(text);
    }
    // Reads the rest of the output and reaps the child; false when it has
    // not ended within ms (-1: no limit).
    bool waitForExit(int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (readSome(deadline)) {
        }
        while (started() && !m_reaped && !reap(WNOHANG)) {
            if (deadline.hasExpired())
                return false;
            ::poll(nullptr, 0, 1);
        }
        return started();
    }

private:
    // False at the end of the output or of the time.
    bool readSome(const QDeadlineTimer &deadline)
    {
        if (m_output < 0)
            return false;
        pollfd p {m_output, POLLIN, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&p, 1, left < 0 ? -1 : int(qMin<qint64>(left, 1 << 30)));
        if (ready < 0 && errno == EINTR)
            return true;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(m_output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0) {
            ::close(m_output);
            m_output = -1;
            return false;
        }
        m_read.append(buffer, n);
        return true;
    }
    bool reap(int options)
    {
        const pid_t r = ::waitpid(m_pid, &m_status, options);
        m_reaped = r == m_pid;
        return m_reaped;
    }

    pid_t m_pid = 0;
    int m_output = -1;
    int m_status = 0;
    bool m_reaped = false;
    QByteArray m_read;
};

#endif
