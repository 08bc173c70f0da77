#ifndef DAUBRICK_MOVELAYERFUNC_H
#define DAUBRICK_MOVELAYERFUNC_H

#include "AsyncSetPropertyFunctor.h"

#include <QPoint>

class Layer;

// One step of a live layer drag, queued on the project and applied before
// its next compositing pass.
class MoveLayerFunc : public AsyncSetPropertyFunctor {
public:
    MoveLayerFunc(Layer *layer, const QPoint &offset);
    void apply() override;

    Layer *layer;
    QPoint offset;
};

#endif
