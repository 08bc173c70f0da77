/*
 * Holds a layer and an offset; applying it translates the layer.
 */
#include "MoveLayerFunc.h"

#include "Layer.h"

MoveLayerFunc::MoveLayerFunc(Layer *l, const QPoint &by)
    : layer(l)
    , offset(by)
{
}

void MoveLayerFunc::apply()
{
    if (layer)
        layer->translate(offset);
}
