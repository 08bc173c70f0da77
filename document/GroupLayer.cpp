/*
 * Constructs a Layer with the type LayerType_Group, adding nothing else.
 */
#include "GroupLayer.h"

GroupLayer::GroupLayer(Project *project, QObject *parent)
    : Layer(LayerType_Group, project, parent)
{
}
