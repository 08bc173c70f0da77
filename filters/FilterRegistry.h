#ifndef DAUBRICK_FILTERREGISTRY_H
#define DAUBRICK_FILTERREGISTRY_H

#include <QString>

class Filter;

using FilterFactory = Filter *(*)();

// Filters are made by class name; every one made is remembered so that all
// can be deleted at exit.
void registerFilterClass(const QString &className, FilterFactory factory);
Filter *createFilter(const QString &className);
void destroyFilter(Filter *filter);
void deleteAllFilters();

#endif
