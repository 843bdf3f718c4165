#include <QApplication>

#include "platform/linux_port_list.h"
#include "platform/termios_serial_port.h"
#include "program.h"
#include "termination.h"
#include "ui/reporting_dialogs.h"
#include "ui/widgets.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::setupApplication(application);
    // Lets a desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(SARVIK_APP_ID));

    ui::SystemClock clock;
    ui::QtDialogs shownDialogs;
    ui::ReportingDialogs dialogs(shownDialogs);
    // Watching starts before start-up: a signal while a start-up message is open must not
    // end the process past its shutdown sequence.
    app::TerminationWatcher termination([&dialogs] { dialogs.setUnattended(); });
    platform::TermiosSerialPort port;
    platform::LinuxPortList ports;
    app::Program program({clock, dialogs, port, ports, ui::TimerDrive::Live});
    program.showMainWindow();
    termination.watch(program.mainWindow());
    return application.exec();
}
