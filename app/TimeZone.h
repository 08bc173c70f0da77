#ifndef DAUBRICK_TIMEZONE_H
#define DAUBRICK_TIMEZONE_H

// Fixes the C library's time zone for the life of the process, before any
// thread that asks for local times starts. Call it first in main() and before
// a window starts its threads; later calls do nothing.
//
// Without TZ in the environment glibc rereads the system's zone at every
// tzset(), freeing and copying its record of the zone's name each time, and
// Qt calls tzset() for every local time it makes: QSettings and QFileInfo on
// the GUI thread, the QML engine's loader on its own thread as it checks the
// dates of the files it loads. glibc does this under a lock of its own, which
// ThreadSanitizer cannot see, so those frees and copies show as a race. TZ
// set to ":/etc/localtime" names the same zone (glibc's default file, which
// Qt also takes for the system's zone) and the record is then made once and
// only compared afterwards. A TZ the user set is kept.
void settleTimeZone();

#endif
