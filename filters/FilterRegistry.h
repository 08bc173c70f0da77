#ifndef DAUBRICK_FILTERREGISTRY_H
#define DAUBRICK_FILTERREGISTRY_H

#include <QString>
#include <QStringList>

class Filter;

using FilterFactory = Filter *(*)();

// Filters are made by class name; every one made is remembered so that all
// can be deleted at exit.
void registerFilterClass(const QString &className, FilterFactory factory);
// Registers every filter class that menus, project files and commands name.
void registerFilterClasses();
// The registered names in the order they were first registered.
QStringList registeredFilterClasses();
// Null for a name nobody registered (names are case-sensitive).
Filter *createFilter(const QString &className);
void destroyFilter(Filter *filter);
void deleteAllFilters();
// How many filters made by createFilter are still alive.
int createdFilterCount();

#endif
