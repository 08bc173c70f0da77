#ifndef DAUBRICK_MAINWINDOW_H
#define DAUBRICK_MAINWINDOW_H

#include <QMainWindow>
#include <QRect>
#include <QVariant>

class Command;
class Filter;
class Project;
class Tool;
class ToolsModel;

// The face of the application window that tools, commands, filters, layers
// and items reach through appWindow. Every default is a harmless no-op, so a
// window that overrides nothing (as in tests) is safe to call.
class MainWindow : public QMainWindow
{
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    virtual void showStatusTip(const QString &tip, bool isError);
    virtual void zoomFit();
    virtual void executeCommand(Command *command, Tool *sender);
    virtual void setWithUndo(const QString &name, QObject *target, const QString &property, const QVariant &value);
    virtual void setNoUndo(QObject *target, const QString &property, const QVariant &value);
    virtual void startCommand(const QString &name, QObject *target, const QString &property);
    virtual void startCompositeCommand(const QString &name);
    virtual void setUndoCommand(QObject *target, const QString &property, const QVariant &value);
    virtual void endCommand();
    virtual void cancelCommand();
    virtual Project *project();
    virtual void setProject(Project *project);
    virtual ToolsModel *tools();
    virtual void setTool(Tool *tool);
    virtual Tool *currentTool();
    virtual Tool *previousTool();
    virtual bool isEditingAFilter();
    virtual Filter *activeFilter();
    virtual void setClipboardRect(const QRect &rect);
    virtual QRect clipboardRect();
    virtual void setArrowCursorOverride();
    virtual void clearArrowCursorOverride();
};

// The one application window; null until it exists.
extern MainWindow *appWindow;

#endif
