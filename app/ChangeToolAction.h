#ifndef DAUBRICK_CHANGETOOLACTION_H
#define DAUBRICK_CHANGETOOLACTION_H

#include <QAction>

class Tool;

// The keyboard shortcut of one tool: choosing it selects the tool in the main
// window's tools model, which makes it the current tool.
class ChangeToolAction : public QAction {
    Q_OBJECT
public:
    ChangeToolAction(Tool *tool, QObject *parent);

    Tool *tool() const { return m_tool; }

private slots:
    void onTriggered();

private:
    Tool *m_tool;
};

#endif
