#include "MainWindow.h"

#include "MessageDialog.h"

MainWindow *appWindow = nullptr;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    AppServices::install(this);
}

// AppServices' destructor, which runs before QMainWindow's, uninstalls the
// window: the widgets it deletes then find no window to call.
MainWindow::~MainWindow() = default;

void MainWindow::showMessage(const QString &title, const QString &text)
{
    MessageDialog::showMessage(title, text);
}

QWidget *MainWindow::windowWidget() { return this; }
void MainWindow::setWithUndo(const QString &, QObject *, const QString &, const QVariant &) {}
void MainWindow::setNoUndo(QObject *, const QString &, const QVariant &) {}
void MainWindow::cancelCommand() {}
void MainWindow::setProject(Project *) {}
ToolsModel *MainWindow::tools() { return nullptr; }
bool MainWindow::isEditingAFilter() { return false; }
void MainWindow::setArrowCursorOverride() {}
