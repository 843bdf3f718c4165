#pragma once

#include <memory>

#include "main_form.h"
#include "screen_fit.h"

namespace app {

// The program entry's work: the four windows in their order of creation. The main window
// comes first, so closing it ends the program; the dialogs stay hidden until used.
class Program {
public:
    explicit Program(const Services& services);
    ~Program();

    TForm1& mainWindow() const { return *m_mainWindow; }
    macros::TFormEditHelpCmd& editHelpCmd() const { return *m_editHelpCmd; }
    TInfo& info() const { return *m_info; }
    serial::TOpenPortError& openPortError() const { return *m_openPortError; }

    // Shows the main window centred on the screen under the pointer, whole inside the part
    // of it that the desktop's panels leave free.
    void showMainWindow();

private:
    std::unique_ptr<TForm1> m_mainWindow;
    std::unique_ptr<macros::TFormEditHelpCmd> m_editHelpCmd;
    std::unique_ptr<TInfo> m_info;
    std::unique_ptr<serial::TOpenPortError> m_openPortError;
    ScreenFit m_screenFit;
};

}  // namespace app
