#ifndef DAUBRICK_TESTS_WINDOWFIXTURE_H
#define DAUBRICK_TESTS_WINDOWFIXTURE_H

// What the main window's tests share: a headless window whose memory use,
// canvas keys and dialogs the test decides, and small projects to put in it.

#include "BitmapLayer.h"
#include "CanvasCursors.h"
#include "Daubrick.h"
#include "DialogView.h"
#include "FileDialogs.h"
#include "MainView.h"
#include "MessageDialog.h"
#include "Project.h"
#include "QmlTypes.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QQmlContext>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace fixture {

struct Args
{
    explicit Args(const QStringList &list = {QStringLiteral("daubrick")})
    {
        for (const QString &s : list)
            bytes << s.toLatin1();
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
    }
    int argc() const { return int(argv.size()); }
    QByteArrayList bytes;
    std::vector<char *> argv;
};

// The main view's root as the window relies on it: the functions it calls
// and a canvas; it records what it was asked to show.
inline QUrl standInRoot()
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("StandInMain.qml"));
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(R"(import QtQuick
import Daubrick 1.0
Item {
    id: root
    width: 640
    height: 480
    readonly property var currentProject: typeof project !== "undefined" ? project : null
    property string tip
    property bool tipIsError: false
    property int choosersShown: 0
    property bool welcomeShown: true
    function showStatusTip(text, isError) { tip = text; tipIsError = isError === true }
    function showProjectChooser() { choosersShown++ }
    function showWelcomeScreen() { welcomeShown = true }
    function hideWelcomeScreen() { welcomeShown = false }
    ImageCanvas {
        objectName: "imageCanvas"
        anchors.fill: parent
        project: root.currentProject
    }
}
)");
    }
    return QUrl::fromLocalFile(path);
}

// A window on the stand-in root that reports the memory use the test sets and
// records the keys it offers to the canvas, answering them as the test says.
class Window : public Daubrick
{
public:
    explicit Window(const QStringList &args = {QStringLiteral("daubrick")})
        : Window(Args(args))
    {
        onReloadQML();
    }

    QObject *root() const { return mainView()->rootObject(); }
    QString tip() const { return root()->property("tip").toString(); }
    bool tipIsError() const { return root()->property("tipIsError").toBool(); }
    bool welcomeShown() const { return root()->property("welcomeShown").toBool(); }
    int choosersShown() const { return root()->property("choosersShown").toInt(); }

    std::optional<qint64> memory;
    std::function<bool(QKeyEvent *)> canvasTakesKey = [](QKeyEvent *) { return false; };
    QList<int> offeredPresses;
    QList<int> offeredReleases;

    using Daubrick::event;

protected:
    QUrl mainQmlUrl() const override { return standInRoot(); }
    qint64 memoryInUse() const override { return memory ? *memory : Daubrick::memoryInUse(); }
    bool handleCanvasKeyPress(QKeyEvent *e) override
    {
        offeredPresses << e->key();
        return canvasTakesKey(e);
    }
    bool handleCanvasKeyRelease(QKeyEvent *e) override
    {
        offeredReleases << e->key();
        return canvasTakesKey(e);
    }

private:
    explicit Window(Args args)
        : Daubrick(args.argc(), args.argv.data())
    {
    }
};

// Collects every message box (title and text) while it lives.
class Messages
{
public:
    Messages()
    {
        m_previous = MessageDialog::setPresenter([this](const QString &title, const QString &text) {
            titles << title;
            texts << text;
        });
    }
    ~Messages() { MessageDialog::setPresenter(m_previous); }
    QStringList titles;
    QStringList texts;

private:
    MessageDialog::Presenter m_previous;
};

// Answers every modal dialog with the function's result while it lives; the
// function sees the dialog's controller.
class DialogAnswers
{
public:
    explicit DialogAnswers(std::function<int(QObject *controller)> answer)
    {
        m_previous = DialogView::setRunner([this, answer](QDialog *dialog) {
            ++shown;
            auto *view = dialog->findChild<DialogView *>();
            QObject *controller = view ? view->rootContext()->contextProperty(QStringLiteral("controller"))
                                             .value<QObject *>()
                                       : nullptr;
            return answer(controller);
        });
    }
    ~DialogAnswers() { DialogView::setRunner(m_previous); }
    int shown = 0;

private:
    DialogView::Runner m_previous;
};

// Chooses these files in every Open dialog while it lives.
class ChosenFiles
{
public:
    explicit ChosenFiles(const QStringList &files)
    {
        m_previous = FileDialogs::setOpenRunner([this, files](const FileDialogs::Request &request) {
            requests << request;
            return files;
        });
    }
    ~ChosenFiles() { FileDialogs::setOpenRunner(m_previous); }
    QList<FileDialogs::Request> requests;

private:
    FileDialogs::OpenRunner m_previous;
};

inline void initApplication(const char *name)
{
    QStandardPaths::setTestModeEnabled(true);
    // Settings of this run alone: two runs of one test (two build folders)
    // would otherwise share the test-mode settings file and see each
    // other's recent lists.
    static QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QCoreApplication::setOrganizationName(QStringLiteral("Thimblecrest"));
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
    registerQmlTypes();
    loadCanvasCursors();
}

// A project of one opaque "Background" bitmap layer in the colour.
inline Project *makeProject(int width, int height, QRgb colour = 0xff808080)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return new Project(image, nullptr);
}

// A plain image file of the size and colour; the path, or empty when it
// could not be written.
inline QString writeImage(const QString &path, QSize size = QSize(6, 4), QRgb colour = 0xff2080c0)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path) ? path : QString();
}

// The item of that object name under `item`, searched through the item tree
// (a repeater's delegates are not QObject children of the view).
inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item || item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

inline int openCount(Daubrick &window)
{
    return window.openProjectsObject()->property("count").toInt();
}

inline QStringList recentFiles()
{
    return QSettings().value(QStringLiteral("RecentFiles")).toStringList();
}

inline QStringList recentDirs()
{
    return QSettings().value(QStringLiteral("RecentDirs")).toStringList();
}

} // namespace fixture

#endif
