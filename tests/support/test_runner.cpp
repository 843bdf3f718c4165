/*
 * Keeps the test classes of one program in a table keyed by source-file stem and runs the one
 * named by the first argument. When that name is missing or unknown, it prints the known names and
 * returns 2.
 */
#include <QCoreApplication>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "support/test_main.h"

namespace testing_support {
namespace {

// A function-local table exists before any static registration from another file uses it, whatever
// order those initialisers run in.
std::map<std::string, TestRun>& registry() {
    static std::map<std::string, TestRun> tests;
    return tests;
}

// For example, "tests/ui/cp1251_test.cpp" becomes "cp1251_test".
std::string stem(const char* sourceFile) {
    std::string name = sourceFile;
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s TEST [QtTest options]\ntests:", program);
    for (const auto& entry : registry()) std::fprintf(stderr, " %s", entry.first.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

// A second class with the same stem is not added; the first one stays and false is returned.
bool registerTest(const char* sourceFile, TestRun run) {
    return registry().emplace(stem(sourceFile), run).second;
}

}  // namespace testing_support

int main(int argc, char** argv) {
    using testing_support::registry;
    if (argc < 2 || registry().count(argv[1]) == 0) return testing_support::usage(argv[0]);
    const testing_support::TestRun run = registry().at(argv[1]);
    // QtTest reads its own options from what follows the test's name.
    argv[1] = argv[0];
    --argc;
    ++argv;
    // The application must exist before the test class is built and last until it has run.
    const std::unique_ptr<QCoreApplication> app = testing_support::makeApplication(argc, argv);
    return run(argc, argv);
}
