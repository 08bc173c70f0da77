#ifndef DAUBRICK_BRUSHBENCH_H
#define DAUBRICK_BRUSHBENCH_H

// What the brush tool benchmarks share: a main window that runs the tools'
// commands on one project, and a main that sets up what brushes need.

#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "BrushPresets.h"
#include "Command.h"
#include "MainWindow.h"
#include "Project.h"
#include "TextureCache.h"

#include <QApplication>

class BenchWindow : public MainWindow {
public:
    explicit BenchWindow(Project *p)
        : target(p)
    {
        appWindow = this;
    }
    ~BenchWindow() override { appWindow = nullptr; }
    void executeCommand(Command *command, Tool *) override
    {
        if (Command::executeOn(command, target))
            delete command;
    }
    void showStatusTip(const QString &, bool) override { }

    Project *target;
};

inline int runBrushBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TextureCache::createInstance();
    BrushPresetManager::createInstance();
    benchmain::run(argc, argv);
    BrushPresetManager::destroyInstance();
    TextureCache::destroyInstance();
    return 0;
}

#endif
