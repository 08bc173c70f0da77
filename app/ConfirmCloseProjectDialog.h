#ifndef DAUBRICK_CONFIRMCLOSEPROJECTDIALOG_H
#define DAUBRICK_CONFIRMCLOSEPROJECTDIALOG_H

#include <QObject>
#include <QString>

class Project;
Q_MOC_INCLUDE("Project.h")

// The question before a modified project is closed: save it, discard its
// changes or keep it open.
class ConfirmCloseProjectController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(Project *project READ project CONSTANT)
    Q_PROPERTY(QString projectName READ projectName CONSTANT)
public:
    explicit ConfirmCloseProjectController(Project *project);

    QString controls() const { return QStringLiteral("Dialogs/ConfirmCloseProjectDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/SaveDiscardCancelButtons.qml"); }
    Project *project() const { return m_project; }
    // The project's file name without folder, or "Untitled".
    QString projectName() const;

private:
    Project *m_project;
};

#endif
