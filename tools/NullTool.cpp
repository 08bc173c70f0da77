/*
 * Gives the do-nothing tool its name and its one instance.
 */
#include "NullTool.h"

namespace {
NullTool theNullTool;
} // namespace

QString NullTool::toolName()
{
    return QStringLiteral("Null");
}

NullTool *NullTool::instance()
{
    return &theNullTool;
}
