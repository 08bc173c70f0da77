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
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

namespace e2e {

// How often the screen and the windows are looked at while waiting for them.
constexpr int pollInterval = 100;

// Whether the process has ended or ends within the time (milliseconds).
// waitForFinished alone answers false for a process whose end was already
// seen, as it is whenever the event loop ran after the process ended.
inline bool ends(QProcess &process, int timeout)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeout);
}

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
            QTest::qWait(pollInterval);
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

// The program under test, started with the files on its command line in the
// environment (by default that of programEnvironment for the home); killed if
// the test leaves it running.
struct Program
{
    Program(const QTemporaryDir &home, const QStringList &files,
            const QProcessEnvironment &environment = QProcessEnvironment())
    {
        process.setProcessEnvironment(environment.isEmpty() ? programEnvironment(home) : environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(qEnvironmentVariable("DAUBRICK_EXE"), files);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    QString errors() { return QString::fromLocal8Bit(process.readAllStandardError()); }

    QProcess process;
};

// The largest difference of the two colours in one channel.
inline int difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// A drag with the left button held, in small steps as a hand makes it.
inline void drag(QPoint from, QPoint to)
{
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
    xdotool({"mousedown", "1"});
    for (int i = 1; i <= 12; ++i) {
        const QPoint p = from + (to - from) * i / 12;
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
    }
    xdotool({"mouseup", "1"});
}

// Whether the file is there within the time (milliseconds).
inline bool waitForFile(const QString &path, int timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path) && timer.elapsed() < timeout)
        QTest::qWait(pollInterval);
    return QFile::exists(path);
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

// The smallest rectangle holding every pixel of the area that matches.
inline QRect bounds(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &match)
{
    QRect found;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (match(image.pixel(x, y)))
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

// Where an image painted in the colours shows within the area.
inline QRect shownImage(const QImage &shot, const QRect &area, const std::array<QColor, 4> &colours)
{
    return bounds(shot, area, [&colours](QRgb p) {
        return std::any_of(colours.begin(), colours.end(), [p](const QColor &c) { return near(p, c, 8); });
    });
}

// Screenshots until two in a row are alike and satisfy the check, so that
// nothing is caught half drawn (or until the time is up); the last one is
// kept under the name.
inline QImage waitForScreen(const QString &name, const std::function<bool(const QImage &)> &check, int timeout = 15000)
{
    QElapsedTimer timer;
    timer.start();
    QImage previous;
    QImage shot = screenshot();
    while (!(shot == previous && check(shot)) && timer.elapsed() < timeout) {
        QTest::qWait(pollInterval);
        previous = shot;
        shot = screenshot();
    }
    if (timer.elapsed() >= timeout)
        qWarning("The screen did not settle on what was waited for (%s)", qPrintable(name));
    if (!name.isEmpty())
        shot.save(QDir(artefactsFolder()).filePath(name));
    return shot;
}

// The area of the screen alone, cheaper to take than the whole screen.
inline QImage screenshot(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Looks at the area until it shows something else than it does now, the
// same twice in a row; the sender is what should change it (keys, a click).
// Whether it changed within the time.
inline bool changesArea(const QRect &area, const std::function<void()> &sender, int timeout = 15000)
{
    const QImage before = screenshot(area);
    sender();
    QElapsedTimer timer;
    timer.start();
    QImage previous;
    QImage now = screenshot(area);
    while (!(now == previous && now != before) && timer.elapsed() < timeout) {
        QTest::qWait(pollInterval);
        previous = now;
        now = screenshot(area);
    }
    return now != before;
}

// The window's frame on the screen, as xdotool reports it.
inline QRect windowFrame(const QString &window)
{
    const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    QMap<QString, int> g;
    for (const QString &line : geometry.split(QLatin1Char('\n'))) {
        const QStringList kv = line.split(QLatin1Char('='));
        if (kv.size() == 2)
            g[kv[0]] = kv[1].toInt();
    }
    return QRect(g.value(QStringLiteral("X")), g.value(QStringLiteral("Y")), g.value(QStringLiteral("WIDTH")),
                 g.value(QStringLiteral("HEIGHT")));
}

// A window as it is drawn once its program has laid it out: its frame and a
// screenshot, looked at until the frame and the screen are the same twice in
// a row (a window is mapped before its contents have settled its size) and
// the screen satisfies the check for that frame; or until the time is up.
// The screenshot is kept under the name.
struct DrawnWindow
{
    QRect frame;
    QImage shot;
};

inline DrawnWindow waitForDrawnWindow(const QString &window, const QString &name,
                                      const std::function<bool(const QImage &, const QRect &)> &check,
                                      int timeout = 30000)
{
    QElapsedTimer timer;
    timer.start();
    DrawnWindow previous;
    DrawnWindow drawn {windowFrame(window), screenshot()};
    while (!(drawn.frame == previous.frame && drawn.shot == previous.shot && check(drawn.shot, drawn.frame))
           && timer.elapsed() < timeout) {
        QTest::qWait(pollInterval);
        previous = drawn;
        drawn = {windowFrame(window), screenshot()};
    }
    if (timer.elapsed() >= timeout)
        qWarning("The window was not drawn as waited for (%s)", qPrintable(name));
    if (!name.isEmpty())
        drawn.shot.save(QDir(artefactsFolder()).filePath(name));
    return drawn;
}

// A dialog once its body is drawn: light text on it.
inline DrawnWindow waitForDialog(const QString &window, const QString &name)
{
    return waitForDrawnWindow(window, name, [](const QImage &shot, const QRect &frame) {
        return count(shot, frame, [](QRgb p) { return qGray(p) > 150; }) > 50;
    });
}

// Test images: 400x300, four plain quadrants (top left, top right, bottom
// left, bottom right), no colour shared between the two sets.
constexpr QSize imageSize(400, 300);
inline const std::array<QColor, 4> coloursA = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                               QColor(255, 255, 0)};
inline const std::array<QColor, 4> coloursB = {QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 128, 0),
                                               QColor(128, 0, 255)};
// The quadrants' centres in image pixels.
inline const std::array<QPoint, 4> samplePoints = {QPoint(100, 75), QPoint(300, 75), QPoint(100, 225),
                                                   QPoint(300, 225)};

inline QImage quadrants(const std::array<QColor, 4> &colours)
{
    QImage image(imageSize, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = imageSize.width() / 2;
    const int h = imageSize.height() / 2;
    painter.fillRect(0, 0, w, h, colours[0]);
    painter.fillRect(w, 0, w, h, colours[1]);
    painter.fillRect(0, h, w, h, colours[2]);
    painter.fillRect(w, h, w, h, colours[3]);
    return image;
}

// Where an image pixel's centre lands on the screen, the image being shown in `shown`.
inline QPoint onScreen(const QRect &shown, QPoint imagePixel)
{
    return QPoint(shown.left() + int((imagePixel.x() + 0.5) * shown.width() / imageSize.width()),
                  shown.top() + int((imagePixel.y() + 0.5) * shown.height() / imageSize.height()));
}

// The main window's parts at interface scale 1 (a 1000 pixel high screen):
// the menu bar (24), the option bar (34), the tool bar at the left (36), the
// status line (24) and the panel dock at the right (236), whose navigator is
// 282 high (with its histogram).
struct WindowLayout
{
    explicit WindowLayout(const QRect &frame)
        : frame(frame)
        , dockLeft(frame.right() + 1 - 236)
        , canvasArea(QPoint(frame.left() + toolBarWidth(frame.height() - 24 - 34 - 24), frame.top() + 24 + 34),
                     QPoint(dockLeft - 1, frame.bottom() - 24))
        , layersTop(frame.top() + 24 + 34 + 282)
    {
    }
    // The tool bar's buttons are 34 pixels square; the 18 tools go on in a
    // second column when the bar is too low for one (Qml/Main.qml).
    static int toolBarWidth(int height)
    {
        const int rows = std::max(1, (height - 2) / 34);
        return (18 + rows - 1) / rows * 34 + 2;
    }
    // The tool bar, whose button of the current tool is lit.
    QRect toolBar() const
    {
        return QRect(QPoint(frame.left(), canvasArea.top()), QPoint(canvasArea.left() - 1, canvasArea.bottom()));
    }
    QRect frame;
    int dockLeft;
    QRect canvasArea;
    int layersTop;
};

// The tool picked with its key, once the tool bar shows it lit; whether it did.
inline bool pickTool(const WindowLayout &layout, const QString &key)
{
    return changesArea(layout.toolBar(), [&key] { xdotool({QStringLiteral("key"), key}); });
}

// The program's window once it shows a test image in the colours: the
// window (empty when it never came), its layout, the first settled
// screenshot with the image on the canvas (kept under the name) and where
// the image lies in it (empty when it never showed).
struct OpenedImage
{
    QString window;
    WindowLayout layout {QRect()};
    QImage shot;
    QRect shown;
};

inline OpenedImage waitForImage(const Program &program, const QString &titlePattern, const QString &shotName,
                                const std::array<QColor, 4> &colours = coloursA)
{
    OpenedImage opened;
    opened.window = waitForWindow(titlePattern, program.process, 90000);
    if (opened.window.isEmpty())
        return opened;
    const DrawnWindow drawn = waitForDrawnWindow(opened.window, shotName, [&colours](const QImage &shot, const QRect &frame) {
        return shownImage(shot, WindowLayout(frame).canvasArea, colours).width() >= 100;
    });
    opened.layout = WindowLayout(drawn.frame);
    opened.shot = drawn.shot;
    opened.shown = shownImage(opened.shot, opened.layout.canvasArea, colours);
    return opened;
}

// The layers panel's opacity slider: its filled track is a run of the accent
// colour about 68 pixels below the panel's top. Found as the longest run.
struct SliderTrack
{
    int left = 0;
    int y = -1;
    int length = 0;
};

inline const QColor accentColour(0x4c, 0x98, 0xe8);

inline SliderTrack opacityTrack(const QImage &shot, const WindowLayout &layout)
{
    SliderTrack track;
    for (int y = layout.layersTop + 68 - 12; y <= layout.layersTop + 68 + 12; ++y) {
        int run = 0;
        for (int x = layout.dockLeft; x < layout.frame.right(); ++x) {
            run = near(shot.pixel(x, y), accentColour, 12) ? run + 1 : 0;
            if (run > track.length) {
                track.length = run;
                track.left = x - run + 1;
                track.y = y;
            }
        }
    }
    return track;
}

} // namespace e2e

#endif
