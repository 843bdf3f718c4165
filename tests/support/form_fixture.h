#pragma once

#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/window/info_dialog.h"
#include "app/window/main_form.h"
#include "serial/window/port_driver.h"
#include "ui/window/widgets.h"
#include "macros/window/edit_help_cmd_dialog.h"
#include "serial/window/open_port_error_dialog.h"
#include "platform/termios_serial_port.h"
#include "support/cmd_config_image.h"
#include "support/fake_clock.h"
#include "support/fake_port_list.h"
#include "support/recording_dialogs.h"

namespace testing_support {

// Everything a main window needs, made for a test: a clock and dialogs the test drives, a
// real termios port, a port list with the names the test gives, timers that only tick
// when called, a fresh working directory for the terminal's files (holding the macro lists
// of a terminal that has run before), and the dialogs.
struct FormFixture {
    FakeClock clock;
    RecordingDialogs dialogs;
    QTemporaryDir lockDir;  // the port's lock files go here, not into the system's
    platform::TermiosSerialPort port{platform::BusyChecks{"/proc", {lockDir.path().toStdString()}}};
    FakePortList ports;
    QTemporaryDir workDir;
    QString previousDir = QDir::currentPath();

    FormFixture() {
        QDir::setCurrent(workDir.path());
        CmdConfigImage().writeTo(QStringLiteral("CmdConfig"));
    }
    ~FormFixture() { QDir::setCurrent(previousDir); }

    macros::TFormEditHelpCmd editHelpCmd;
    app::TInfo info;
    serial::TOpenPortError openPortError;

    // Waits until the terminal's side of the line holds at least n bytes: a pseudo-terminal
    // passes bytes on asynchronously.
    bool waitQueued(std::uint32_t n) {
        for (int i = 0; i < 3000; ++i) {
            if (port.queuedBytes() >= n) return true;
            ::usleep(1000);
        }
        return false;
    }

    // Offers the device in the port list, lets the user pick it and press Connect.
    bool connect(app::TForm1& form, const std::string& device) {
        ports.names = {device};
        form.port().ScanComPorts(true);
        QTest::mouseClick(&ui::child(form, "BTConnect"), Qt::LeftButton);
        // Why, for the log of a run that fails: the dialog is scripted away.
        if (!form.port().PortOpen()) qWarning("%s did not open: %s", device.c_str(), form.port().openFailure().c_str());
        return form.port().PortOpen();
    }

    app::Services services() { return {clock, dialogs, port, ports, ui::TimerDrive::Manual}; }
    // A main window with its dialogs, as the program entry makes it.
    std::unique_ptr<app::TForm1> makeForm() {
        auto form = std::make_unique<app::TForm1>(services());
        form->attachDialogs({editHelpCmd, info, openPortError});
        return form;
    }
};

}  // namespace testing_support
