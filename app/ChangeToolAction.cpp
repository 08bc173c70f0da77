/*
 * Routes a triggered action to the main window's tools model, and does nothing while there is no
 * window or model.
 */
#include "ChangeToolAction.h"

#include "MainWindow.h"
#include "Tool.h"
#include "ToolsModel.h"

ChangeToolAction::ChangeToolAction(Tool *tool, QObject *parent)
    : QAction(parent)
    , m_tool(tool)
{
    connect(this, &QAction::triggered, this, &ChangeToolAction::onTriggered);
}

void ChangeToolAction::onTriggered()
{
    if (!appWindow)
        return;
    if (ToolsModel *tools = appWindow->tools())
        tools->selectObject(m_tool);
}
