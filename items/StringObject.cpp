/*
 * Keeps the string given at construction for name() to return.
 */
#include "StringObject.h"

StringObject::StringObject(const QString &name)
    : m_name(name)
{
}
