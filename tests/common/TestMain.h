#pragma once

// Every test source wraps its code in a namespace of its own name and
// registers its test class here instead of defining main(), so that the
// tests of a folder can share one program, compiled a few sources at a time
// (tests/CMakeLists.txt). The program runs one of them:
//
//     <program> tst_<name> [Qt Test options]
//
// A program built of a single test runs it without the name.

#include <QTest>

namespace DaubrickTest {

using Entry = int (*)(int argc, char **argv);

// Registers the test defined in sourceFile (its base name is the test's
// name); returns true so that a static initialiser can call it.
bool registerTest(const char *sourceFile, Entry entry);

} // namespace DaubrickTest

// What QTEST_MAIN and QTEST_GUILESS_MAIN expand to: their main() body as a
// function the program's main() calls.
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
    static int daubrickTestEntry(int argc, char *argv[]) \
    { \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__ \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    } \
    [[maybe_unused]] static const bool daubrickTestRegistered = \
        DaubrickTest::registerTest(__FILE__, &daubrickTestEntry);
