#ifndef DAUBRICK_COMMANDREGISTRY_H
#define DAUBRICK_COMMANDREGISTRY_H

#include <QStringList>
#include <QVariantMap>

class Command;

// Builds a command from a map of property values; the caller owns it.
using CommandFactory = Command *(*)(const QVariantMap &properties);

// Fills the process-wide registry with the commands that can be built by
// class name (the Select All and Select None actions, command-log replay).
// Called once at start-up on the GUI thread; afterwards only read.
void registerCommandTypes();
// Inserts or replaces one entry.
void registerCommandType(const QString &className, CommandFactory factory);
// The shutdown counterpart; the registry lives as long as the process.
void unregisterCommandTypes();
// The registered class names in ascending order.
QStringList registeredCommandTypes();

// A new command of a registered class with the properties applied, or null
// for a class that is not registered. A command that lacks a value it cannot
// run without comes back failed, so executing it adds no history entry.
Command *createCommand(const QString &className, const QVariantMap &properties);

// Sets every entry of the map as a Qt property of the command, in ascending
// key order. A key that names no property of the class becomes a dynamic
// property without effect; a read-only property is left alone.
void applyCommandProperties(Command *command, const QVariantMap &properties);

#endif
