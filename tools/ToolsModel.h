#ifndef DAUBRICK_TOOLSMODEL_H
#define DAUBRICK_TOOLSMODEL_H

#include "ObjectModel.h"

class Tool;
Q_MOC_INCLUDE("Tool.h")

// The tool set in tool-bar order. Confirming a row makes its tool the main
// window's current tool.
class ToolsModel : public ObjectModel
{
    Q_OBJECT
public:
    explicit ToolsModel(QObject *parent = nullptr);

    // The tool at the selected row; null without one.
    Q_INVOKABLE Tool *currentTool() const;

protected:
    void onSelected() override;
};

#endif
