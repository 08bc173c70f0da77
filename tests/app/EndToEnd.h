#ifndef DAUBRICK_TESTS_ENDTOEND_H
#define DAUBRICK_TESTS_ENDTOEND_H

// What the end-to-end tests share: driving the real program on the virtual
// X display with xdotool, a private home for it, and reading screenshots.

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace e2e {

inline QString xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The first window of the program whose title matches the pattern, once it
// is mapped; empty when the time runs out or the program ends first.
inline QString waitForWindow(const QString &titlePattern, const QProcess &program, int timeout)
{
    QString window;
    QElapsedTimer timer;
    timer.start();
    while (window.isEmpty() && timer.elapsed() < timeout && program.state() == QProcess::Running) {
        window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern})
                     .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            QTest::qWait(200);
    }
    return window;
}

// Where screenshots are kept: DAUBRICK_ARTEFACTS, else the temporary folder.
inline QString artefactsFolder()
{
    const QString folder = qEnvironmentVariable("DAUBRICK_ARTEFACTS", QDir::tempPath());
    QDir().mkpath(folder);
    return folder;
}

// The whole screen; kept in the artefacts folder under the name, if any.
inline QImage screenshot(const QString &name = QString())
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (!name.isEmpty())
        shot.save(QDir(artefactsFolder()).filePath(name));
    return shot;
}

// The program's environment: X11, and settings and the single-instance
// socket in the temporary home (which gets the folders they need).
inline QProcessEnvironment programEnvironment(const QTemporaryDir &home)
{
    QDir(home.path()).mkpath(QStringLiteral("config"));
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    return env;
}

inline bool near(QRgb pixel, QColor expected, int tolerance)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
           && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// How many pixels of the rectangle match.
inline int count(const QImage &image, const QRect &rect, const std::function<bool(QRgb)> &match)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += match(image.pixel(x, y));
    }
    return n;
}

inline QString describe(QRgb p)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p));
}

} // namespace e2e

#endif
