#include "MainWindow.h"

MainWindow *appWindow = nullptr;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
}

MainWindow::~MainWindow() = default;

void MainWindow::showStatusTip(const QString &, bool) {}
void MainWindow::zoomFit() {}
void MainWindow::executeCommand(Command *, Tool *) {}
void MainWindow::setWithUndo(const QString &, QObject *, const QString &, const QVariant &) {}
void MainWindow::setNoUndo(QObject *, const QString &, const QVariant &) {}
void MainWindow::startCommand(const QString &, QObject *, const QString &) {}
void MainWindow::startCompositeCommand(const QString &) {}
void MainWindow::setUndoCommand(QObject *, const QString &, const QVariant &) {}
void MainWindow::endCommand() {}
void MainWindow::cancelCommand() {}
Project *MainWindow::project() { return nullptr; }
void MainWindow::setProject(Project *) {}
ToolsModel *MainWindow::tools() { return nullptr; }
void MainWindow::setTool(Tool *) {}
Tool *MainWindow::currentTool() { return nullptr; }
Tool *MainWindow::previousTool() { return nullptr; }
bool MainWindow::isEditingAFilter() { return false; }
Filter *MainWindow::activeFilter() { return nullptr; }
void MainWindow::setClipboardRect(const QRect &) {}
QRect MainWindow::clipboardRect() { return QRect(); }
void MainWindow::setArrowCursorOverride() {}
void MainWindow::clearArrowCursorOverride() {}
