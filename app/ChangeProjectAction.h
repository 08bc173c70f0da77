#ifndef DAUBRICK_CHANGEPROJECTACTION_H
#define DAUBRICK_CHANGEPROJECTACTION_H

#include <QAction>
#include <QPointer>

class Project;

// One open project's entry in the Window menu: it is named after the
// project's file and makes the project current when chosen.
class ChangeProjectAction : public QAction
{
    Q_OBJECT
public:
    ChangeProjectAction(Project *project, QObject *parent);

    Project *project() const { return m_project; }

private slots:
    void onTriggered();
    void onFilenameChanged();

private:
    QPointer<Project> m_project;
};

#endif
