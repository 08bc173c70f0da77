#ifndef DAUBRICK_TESTDATAPATH_H
#define DAUBRICK_TESTDATAPATH_H

// The real image files the tests read are kept in tests/data of the source
// tree. The build names that folder, so a test program finds them however it
// is started; a missing file is a failure, never a reason to skip.

#include <QString>

inline QString testDataPath(const QString &relative)
{
    return QStringLiteral(DAUBRICK_TEST_DATA "/") + relative;
}

#endif
