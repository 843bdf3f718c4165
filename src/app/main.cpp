#include <QApplication>

#include "platform/linux_port_list.h"
#include "platform/termios_serial_port.h"
#include "program.h"
#include "termination.h"
#include "ui/widgets.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::setupApplication(application);

    ui::SystemClock clock;
    ui::QtDialogs dialogs;
    platform::TermiosSerialPort port;
    platform::LinuxPortList ports;
    app::Program program({clock, dialogs, port, ports, ui::TimerDrive::Live});
    app::TerminationWatcher termination(program.mainWindow());
    program.showMainWindow();
    return application.exec();
}
