/*
 * Builds the macro editor dialog from a table of control rows. Labels and edits for the name and
 * the command line come first, then twelve help-line edits, each tagged with its line number.
 */
#include "edit_help_cmd_dialog.h"

#include "ui/widgets.h"

namespace macros {
namespace {

std::vector<ui::ControlRow> designTable() {
    using ui::Kind;
    std::vector<ui::ControlRow> t = {
        {.name = "Label1", .kind = Kind::Label, .left = 0, .top = 4, .caption = "Имя команды"},
        {.name = "CmdName", .kind = Kind::Edit, .left = 0, .top = 20, .width = 361, .height = 19,
         .font = {.bold = true}, .maxLength = 50},
        {.name = "Label2", .kind = Kind::Label, .left = 0, .top = 48, .caption = "Командная строка"},
        {.name = "CmdData", .kind = Kind::Edit, .left = 0, .top = 64, .width = 361, .height = 19, .maxLength = 250},
        {.name = "Label3", .kind = Kind::Label, .left = 0, .top = 96, .caption = "Описание команды"},
    };
    for (int k = 1; k <= 12; ++k) {
        t.push_back({.name = "Edit" + std::to_string(k), .kind = Kind::Edit, .left = 0, .top = 112 + (k - 1) * 20,
                     .width = 361, .height = 22, .font = {.pixelSize = 13, .bold = true}, .maxLength = 50});
    }
    return t;
}

}  // namespace

TFormEditHelpCmd::TFormEditHelpCmd(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormEditHelpCmd"));
    setWindowTitle(QStringLiteral("Редактор макроса"));
    setModal(true);
    resize(kDesignClientWidth, kDesignClientHeight);
    ui::buildControls(*this, designTable());
    // Each help edit carries its own line number 1..12 as its tag, looked up by object name.
    for (int k = 1; k <= 12; ++k) ui::setTag(ui::child(*this, ("Edit" + std::to_string(k)).c_str()), k);
}

}  // namespace macros
