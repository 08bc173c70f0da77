/*
 * Constructs a Layer of the vector kind and adds nothing else.
 */
#include "VectorLayer.h"

VectorLayer::VectorLayer(Project *project, QObject *parent)
    : Layer(LayerType_Vector, project, parent)
{
}
