#pragma once

#include <QApplication>
#include <QTest>

#include "ui/widgets.h"

// Widget tests run on the offscreen platform with the terminal's own style and font, so
// that measured sizes are the ones a user sees.
#define SARVIK_TEST_MAIN(TestClass)                                                   \
    int main(int argc, char** argv) {                                                 \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                           \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                  \
        QApplication app(argc, argv);                                                 \
        ui::setupApplication(app);                                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                      \
        TestClass test;                                                               \
        return QTest::qExec(&test, argc, argv);                                       \
    }
