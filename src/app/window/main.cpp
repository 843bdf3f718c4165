#include <QApplication>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "platform/linux_port_list.h"
#include "platform/network_serial_port.h"
#include "platform/switching_serial_port.h"
#include "platform/termios_serial_port.h"
#include "program.h"
#include "termination.h"
#include "ui/window/qt_translations.h"
#include "ui/window/reporting_dialogs.h"
#include "ui/window/widgets.h"

namespace {

std::vector<std::string> argumentsOf(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
    // Help, version and an unknown argument are answered before anything starts: no
    // display is needed, no window opens and no file of the working folder is touched.
    const app::Invocation asked = app::askedBeforeStart(argumentsOf(argc, argv));
    if (asked.kind == app::Invocation::Kind::Unknown) {
        std::cerr << app::unknownArgumentText(asked.unknown) << std::flush;
        return app::kUsageErrorStatus;
    }
    if (asked.kind != app::Invocation::Kind::Run) {
        std::cout << (asked.kind == app::Invocation::Kind::Help ? app::usageText() : app::versionText())
                  << std::flush;
        return std::cout ? 0 : 1;
    }
    QApplication application(argc, argv);
    const app::Invocation left = app::askedAfterQt(argumentsOf(argc, argv));
    if (left.kind == app::Invocation::Kind::Unknown) {
        std::cerr << app::unknownArgumentText(left.unknown) << std::flush;
        return app::kUsageErrorStatus;
    }
    ui::setupApplication(application);
    ui::installQtTranslations(application, ui::systemQtTranslations());
    // Lets a desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(SARVIK_APP_ID));

    ui::SystemClock clock;
    ui::QtDialogs shownDialogs;
    ui::ReportingDialogs dialogs(shownDialogs);
    // Watching starts before start-up: a signal while a start-up message is open must not
    // end the process past its shutdown sequence.
    app::TerminationWatcher termination([&dialogs] { dialogs.setUnattended(); });
    // A local device, or a port on the network for a name rfc2217://HOST:PORT.
    platform::SwitchingSerialPort port(std::make_unique<platform::TermiosSerialPort>(),
                                       std::make_unique<platform::NetworkSerialPort>());
    platform::LinuxPortList ports;
    app::Program program({clock, dialogs, port, ports, ui::TimerDrive::Live});
    program.showMainWindow();
    termination.watch(program.mainWindow());
    return application.exec();
}
