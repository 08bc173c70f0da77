#include "BrushPresets.h"
#include "CanvasCursors.h"
#include "ColourTables.h"
#include "CommandRegistry.h"
#include "CpuFeatures.h"
#include "Daubrick.h"
#include "FilterRegistry.h"
#include "Gradient.h"
#include "ImageDecoderProcess.h"
#include "QmlTypes.h"
#include "SingleApplication.h"
#include "TextureCache.h"
#include "TimeZone.h"

#include <FreeImage.h>

#include <QFontDatabase>
#include <QMessageBox>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWaitCondition>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Nothing waits on it; it exists for the life of the process.
QWaitCondition processWaitCondition;

void silenceFreeImageMessages(FREE_IMAGE_FORMAT, const char *)
{
}

// Would print Qt's messages behind their kind; left uninstalled, so Qt's own
// handling stays in force.
[[maybe_unused]] void qtMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const QByteArray text = message.toLocal8Bit();
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        std::fprintf(stderr, "Debug: %s\n", text.constData());
        break;
    case QtWarningMsg:
        std::fprintf(stderr, "Warning: %s\n", text.constData());
        break;
    case QtCriticalMsg:
        std::fprintf(stderr, "Critical: %s\n", text.constData());
        break;
    case QtFatalMsg:
        std::fprintf(stderr, "Fatal: %s\n", text.constData());
        std::abort();
    }
}

// Qt aborts when it cannot reach a display; say why in one line instead.
bool hasDisplay(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            return true;
    }
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
           || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    settleTimeZone();
    detectCpuFeatures();
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(silenceFreeImageMessages);

    QCoreApplication::setOrganizationName(QStringLiteral("Thimblecrest"));
    QCoreApplication::setApplicationName(QStringLiteral("Daubrick"));
    // The interface is drawn by the CPU everywhere, with or without OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    if (!hasDisplay(argc, argv)) {
        std::fprintf(stderr, "daubrick: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY "
                             "is set); run it in a desktop session or under xvfb-run\n");
        FreeImage_DeInitialise();
        return 1;
    }

    auto app = std::make_unique<SingleApplication>(argc, argv, QStringLiteral("Daubrick_" DAUBRICK_VERSION));
    if (app->isRunning() && app->sendMessage(handOverText(argc, argv)))
        return 0;

    if (!cpuFeatures.sse2) {
        QMessageBox::critical(nullptr, QCoreApplication::translate("main", "CPU Not Supported"),
                              QCoreApplication::translate("main", "Sorry, Daubrick requires a cpu with SSE2 support"),
                              QMessageBox::Ok);
        return -1;
    }

    registerQmlTypes();

    initColourTables();
    // A built-in file that does not read leaves the preset list empty.
    Gradient::loadPresets(QStringLiteral(":/Presets/Gradients.xml"));
    TextureCache::createInstance();
    BrushPresetManager::createInstance();
    registerCommandTypes();
    registerFilterClasses();
    loadCanvasCursors();

    QFontDatabase::addApplicationFont(QStringLiteral(":/UI/Fonts/OpenSans-Regular.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/UI/Fonts/Aldrich-Regular.ttf"));
    QApplication::setFont(QFontDatabase::font(QStringLiteral("Open Sans"), QStringLiteral("Normal"), 9));

    // The image decoder loads its libraries while the window is built, so
    // that the first file opened does not wait for them.
    prepareImageDecoder();
    Daubrick *window = createMainWindow(argc, argv);
    QObject::connect(app.get(), SIGNAL(messageAvailable(QString)), window, SLOT(onAppMsgRecieved(QString)));
    window->setVisible(true);
    const int result = QApplication::exec();

    delete window;
    // Nothing may reach the window from here on.
    appWindow = nullptr;
    deleteAllFilters();
    BrushPresetManager::destroyInstance();
    TextureCache::destroyInstance();
    freeColourTables();
    unregisterCommandTypes();
    unloadCanvasCursors();
    FreeImage_DeInitialise();
    app.reset();
    return result;
}
