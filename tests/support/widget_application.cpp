#include <QApplication>

#include "support/test_main.h"
#include "ui/window/widgets.h"

namespace testing_support {

// Widget tests run on the offscreen platform with the terminal's own style and font, so
// that measured sizes are the ones a user sees.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QApplication>(argc, argv);
    ui::setupApplication(*app);
    app->setAttribute(Qt::AA_Use96Dpi, true);
    return app;
}

}  // namespace testing_support
