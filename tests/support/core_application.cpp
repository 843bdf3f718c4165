/*
 * Supplies the test entry's application object as a plain QCoreApplication, without any GUI.
 */
#include <QCoreApplication>

#include "support/test_main.h"

namespace testing_support {

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) {
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace testing_support
