#include <QApplication>

#include "platform/linux_port_list.h"
#include "platform/termios_serial_port.h"
#include "program.h"
#include "termination.h"
#include "ui/widgets.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::setupApplication(application);
    // Lets a desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(SARVIK_APP_ID));

    ui::SystemClock clock;
    ui::QtDialogs dialogs;
    platform::TermiosSerialPort port;
    platform::LinuxPortList ports;
    app::Program program({clock, dialogs, port, ports, ui::TimerDrive::Live});
    app::TerminationWatcher termination(program.mainWindow());
    program.showMainWindow();
    return application.exec();
}
