#ifndef DAUBRICK_QMLTYPES_H
#define DAUBRICK_QMLTYPES_H

// Registers the QML module "Daubrick" 1.0: the item types QML creates, then
// the types whose properties, signals and enums QML only uses.
void registerQmlTypes();

#endif
