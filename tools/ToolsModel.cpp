/*
 * Makes the confirmed row's tool current: the highlighted tool is told of the choice first, then
 * handed to AppServices, unless it is current already.
 */
#include "ToolsModel.h"

#include "AppServices.h"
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
    AppServices *services = AppServices::instance();
    if (!tool || !services || tool == services->currentTool())
        return;
    tool->onSelected(services->project());
    services->setTool(tool);
}
