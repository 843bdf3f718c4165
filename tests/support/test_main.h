#pragma once

#include <QTest>
#include <memory>

class QCoreApplication;

namespace testing_support {

// One test class, run in a process of its own with the application set up for it.
using TestRun = int (*)(int argc, char** argv);

// The test classes of one test program, each under the name of its source file without
// the folder and the extension ("layout_test"); tests/support/test_runner.cpp runs the one
// its first argument names.
bool registerTest(const char* sourceFile, TestRun run);

// The application the tests of a program run in: a widget one on the offscreen platform, set
// up as the terminal sets up its own, or a core one for tests that need no screen. Each
// test program links the one it needs.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv);

}  // namespace testing_support

// Several test classes share one program, so that the Qt headers are compiled once per
// folder of tests instead of once per class; each class still runs in a process of its own.
#define SARVIK_TEST_MAIN(TestClass)                                         \
    static const bool sarvikRegistered##TestClass =                         \
        testing_support::registerTest(__FILE__, [](int argc, char** argv) { \
            TestClass test;                                                 \
            return QTest::qExec(&test, argc, argv);                         \
        });
