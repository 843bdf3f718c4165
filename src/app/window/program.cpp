#include "program.h"

#include <QApplication>
#include <QScreen>

#include "info_dialog.h"
#include "macros/window/edit_help_cmd_dialog.h"
#include "app/main_form_table.h"
#include "serial/window/open_port_error_dialog.h"
#include "ui/window/pictures.h"

namespace app {

Program::Program(const Services& services)
    : m_mainWindow(std::make_unique<TForm1>(services)),
      m_editHelpCmd(std::make_unique<macros::TFormEditHelpCmd>()),
      m_info(std::make_unique<TInfo>()),
      m_openPortError(std::make_unique<serial::TOpenPortError>()),
      m_screenFit(*m_mainWindow, services.clock, kDesignClientWidth, kDesignClientHeight) {
    // The packaged icon, built in, so that the windows wear it also when run from a build.
    QApplication::setWindowIcon(ui::renderIcon(QStringLiteral(":/app/sarvik.svg")));
    m_mainWindow->attachDialogs({*m_editHelpCmd, *m_info, *m_openPortError});
}

Program::~Program() = default;

void Program::showMainWindow() {
    m_screenFit.show();
}

}  // namespace app
