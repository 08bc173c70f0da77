/*
 * A static's initialiser sets TZ only if absent, then applies it, once per process.
 */
#include "TimeZone.h"

#include <QtGlobal>

#include <ctime>

void settleTimeZone()
{
    static const bool settled = [] {
        if (!qEnvironmentVariableIsSet("TZ"))
            qputenv("TZ", ":/etc/localtime");
        tzset();
        return true;
    }();
    Q_UNUSED(settled);
}
