/*
 * Runs the registered test named by the first argument; without a match, a lone registered test
 * runs with the arguments untouched, else the names are listed.
 */
#include "TestMain.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, DaubrickTest::Entry> &tests()
{
    // Built on first use, so registration from another file's static initialiser works in any
    // order.
    static std::map<std::string, DaubrickTest::Entry> registered;
    return registered;
}

} // namespace

bool DaubrickTest::registerTest(const char *sourceFile, Entry entry)
{
    // "tests/core/FooTest.cpp" becomes "FooTest"; a second file of the same name is ignored, as
    // emplace keeps the first.
    std::string name = sourceFile;
    name = name.substr(name.find_last_of('/') + 1);
    name = name.substr(0, name.rfind('.'));
    tests().emplace(std::move(name), entry);
    return true;
}

int main(int argc, char **argv)
{
    const auto &registered = tests();
    if (argc > 1) {
        const auto it = registered.find(argv[1]);
        if (it != registered.end()) {
            // The test sees the program's name and its own options only.
            argv[1] = argv[0];
            return it->second(argc - 1, argv + 1);
        }
    }
    if (registered.size() == 1)
        return registered.begin()->second(argc, argv);
    std::fprintf(stderr, "Usage: %s <test> [Qt Test options]\nTests:\n", argv[0]);
    for (const auto &test : registered)
        std::fprintf(stderr, "  %s\n", test.first.c_str());
    return 2;
}
