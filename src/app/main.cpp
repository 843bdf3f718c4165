#include <QApplication>

#include "program.h"
#include "termination.h"
#include "ui/widgets.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::setupApplication(application);

    ui::SystemClock clock;
    ui::QtDialogs dialogs;
    app::Program program({clock, dialogs, ui::TimerDrive::Live});
    app::TerminationWatcher termination(program.mainWindow());
    program.showMainWindow();
    return application.exec();
}
