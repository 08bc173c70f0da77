#ifndef DAUBRICK_MAINWINDOW_H
#define DAUBRICK_MAINWINDOW_H

#include "AppServices.h"

#include <QMainWindow>
#include <QRect>
#include <QVariant>

class Command;
class Filter;
class Project;
class Tool;
class ToolsModel;

// The face of the application window. What the folders below reach of it
// (status tips, commands, the tool, the clipboard rectangle, messages) is its
// AppServices side: the window installs itself there on construction and
// leaves on destruction. The rest is used by the window's own folder. Every
// default is a harmless no-op, so a window that overrides nothing (as in
// tests) is safe to call.
class MainWindow : public QMainWindow, public AppServices
{
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Through the message dialog, with its Ok button and info icon.
    void showMessage(const QString &title, const QString &text) override;
    QWidget *windowWidget() override;

    virtual void setWithUndo(const QString &name, QObject *target, const QString &property, const QVariant &value);
    virtual void setNoUndo(QObject *target, const QString &property, const QVariant &value);
    virtual void cancelCommand();
    virtual void setProject(Project *project);
    virtual ToolsModel *tools();
    virtual bool isEditingAFilter();
    virtual void setArrowCursorOverride();
};

// The one application window; null until it exists.
extern MainWindow *appWindow;

#endif
