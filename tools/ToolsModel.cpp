#include "ToolsModel.h"

#include "MainWindow.h"
#include "Tool.h"

ToolsModel::ToolsModel(QObject *parent)
    : ObjectModel(parent)
{
}

Tool *ToolsModel::currentTool() const
{
    return qobject_cast<Tool *>(get(selected()));
}

void ToolsModel::onSelected()
{
    auto *tool = qobject_cast<Tool *>(get(highlighted()));
    if (!tool || !appWindow || tool == appWindow->currentTool())
        return;
    tool->onSelected(appWindow->project());
    appWindow->setTool(tool);
}
