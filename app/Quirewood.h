#ifndef DAUBRICK_QUIREWOOD_H
#define DAUBRICK_QUIREWOOD_H

#include "MainWindow.h"

#include <QPointer>
#include <QUrl>

class FilterCompute;
class ImageCanvas;
class MainView;
class PropertyCommand;
Q_MOC_INCLUDE("Filter.h")
Q_MOC_INCLUDE("Project.h")

// A second, much smaller main window: one image at a time, shown entirely
// through its own QML, with open and close, the undo operations and one
// filter run by class name. The program itself always builds Daubrick.
class Quirewood : public MainWindow
{
    Q_OBJECT
    Q_PROPERTY(Project *project READ project NOTIFY projectChanged)
    Q_PROPERTY(Filter *activeFilter READ activeFilter NOTIFY activeFilterChanged)
    Q_PROPERTY(bool isEditingAFilter READ isEditingAFilter NOTIFY isEditingAFilterChanged)
public:
    Quirewood();
    ~Quirewood() override;

    // The interface it shows, from the program's resources.
    static QUrl qmlSource();

    Project *project() override { return m_project; }
    void setProject(Project *project) override;
    Filter *activeFilter() override { return m_activeFilter; }
    bool isEditingAFilter() override { return m_activeFilter != nullptr; }
    void executeCommand(Command *command, Tool *sender) override;

    Q_INVOKABLE void setWithUndo(const QString &name, QObject *target, const QString &property,
                                 const QVariant &value) override;
    Q_INVOKABLE void setNoUndo(QObject *target, const QString &property, const QVariant &value) override;
    Q_INVOKABLE void startCommand(const QString &name, QObject *target, const QString &property) override;
    Q_INVOKABLE void setUndoCommand(QObject *target, const QString &property, const QVariant &value) override;
    Q_INVOKABLE void endCommand() override;
    Q_INVOKABLE void cancelCommand() override;

    Q_INVOKABLE void openProject(const QString &path);
    Q_INVOKABLE bool saveProjectAs(Project *project);
    Q_INVOKABLE bool closeProject(Project *project);
    Q_INVOKABLE bool quitApplication();
    // Runs the registered filter on the top layer: previewed while it has
    // canvas controls, else applied at once.
    Q_INVOKABLE void executeFilter(const QString &className);

    MainView *view() const { return m_view; }
    ImageCanvas *canvas() const { return m_canvas; }

public slots:
    void onOpenProject();
    void onSaveProjectAs();
    void onCloseProject();
    void onFilterAccepted();
    void onFilterRejected();
    void showStatusTip(const QString &tip, bool isError) override;
    void showStatusTip(const QString &tip);

signals:
    void projectChanged();
    void activeFilterChanged();
    void isEditingAFilterChanged();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void completeFilter();

    Project *m_project = nullptr;
    MainView *m_view = nullptr;
    // Owned by the loaded QML.
    QPointer<ImageCanvas> m_canvas;
    Tool *m_currentTool = nullptr;
    PropertyCommand *m_propertyCommand = nullptr;
    Filter *m_activeFilter = nullptr;
    FilterCompute *m_filterCompute = nullptr;
    int m_offeredKey = -1;
};

#endif
