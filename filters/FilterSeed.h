#ifndef DAUBRICK_FILTERSEED_H
#define DAUBRICK_FILTERSEED_H

#include <QtGlobal>

// A new seed for a filter's random pattern each time a filter is bound to an
// image. The seeds come from one generator of our own with a fixed start, so
// a session that binds filters in the same order draws the same patterns on
// every machine.
quint32 nextFilterSeed();

#endif
