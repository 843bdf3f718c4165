/*
 * Builds the modal "about" dialog from a table of designed controls, then loads its four pictures
 * from the compiled-in resources and sets up its three read-only fields. Every control is created
 * by ui::buildControls and then found again by its object name through ui::child, so a name in
 * designTable must match the names used in the constructor and in FormActivate. Each activation of
 * the window is passed to the base dialog first and then moves the keyboard focus onto a button
 * that is never seen.
 */
#include "info_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/window/pictures.h"
#include "ui/window/widgets.h"
#include "version.h"

// Q_INIT_RESOURCE has to be used outside any namespace, so this wrapper stands at file scope; the
// constructor calls it before the first ":/app/..." path is rendered.
static void initAppResources() { Q_INIT_RESOURCE(app_art); }

namespace app {
namespace {

constexpr ui::WinColor kContactBlue = ui::colors::clBlue;

// Each row gives a control's object name, kind and place in the dialog's fixed client area, plus
// an optional caption, accessible name, font and colours; the three Edit rows are read-only
// fields.
std::vector<ui::ControlRow> designTable() {
    using ui::Kind;
    namespace c = ui::colors;
    // Shared by the version and licence fields; the contact field uses a 13-pixel bold font
    // instead.
    const ui::FontStyle field{.pixelSize = 16, .bold = true};
    return {
        {.name = "Label1", .kind = Kind::Label, .left = 156, .top = 4, .width = 271, .height = 16,
         .caption = "Терминал для работы с COM-портом", .font = {.pixelSize = 13, .bold = true}},
        {.name = "Label2", .kind = Kind::Label, .left = 176, .top = 28, .width = 228, .height = 29,
         .caption = "Sarvik v1.08", .font = {.pixelSize = 24, .bold = true}},
        {.name = "Image4", .kind = Kind::Picture, .left = 0, .top = 84, .width = 253, .height = 309},
        {.name = "Image1", .kind = Kind::Picture, .left = 261, .top = 85, .width = 107, .height = 75},
        {.name = "Edit1", .kind = Kind::Edit, .left = 376, .top = 112, .width = 193, .height = 24,
         .caption = kBuildField, .accessibleName = "Версия", .font = field, .readOnly = true,
         .background = c::clWhite,
         .textColor = c::clBlack},
        {.name = "Image2", .kind = Kind::Picture, .left = 261, .top = 201, .width = 107, .height = 75},
        {.name = "Edit3", .kind = Kind::Edit, .left = 376, .top = 228, .width = 193, .height = 24,
         .caption = kLicenceField, .accessibleName = "Лицензия", .font = field, .readOnly = true,
         .background = c::clWhite,
         .textColor = c::clBlack},
        {.name = "Image3", .kind = Kind::Picture, .left = 261, .top = 317, .width = 108, .height = 75},
        {.name = "Edit2", .kind = Kind::Edit, .left = 380, .top = 344, .width = 169, .height = 24,
         .caption = kContactField, .accessibleName = "Вопросы", .font = {.pixelSize = 13, .bold = true},
         .readOnly = true,
         .background = c::clWhite, .textColor = kContactBlue},
        {.name = "StaticText1", .kind = Kind::StaticText, .left = 184, .top = 428, .width = 210, .height = 20,
         .caption = kSignature, .font = {.pixelSize = 13, .bold = true}, .background = c::clWhite},
        {.name = "Button1", .kind = Kind::Button, .left = 4, .top = 412, .width = 37, .height = 25,
         .caption = "Button1"},
    };
}

}  // namespace

// CustomizeWindowHint with only the title, system menu and close-button hints, so no minimise or
// maximise button is requested.
TInfo::TInfo(QWidget* parent)
    : ui::CloseBoxDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    initAppResources();
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(true);
    // The table's coordinates assume exactly this client size, so the dialog cannot be resized.
    setFixedSize(kClientWidth, kClientHeight);
    ui::setBackground(*this, ui::colors::clWhite);
    // Makes the widget fill its own background, so the white set just above is actually painted.
    setAutoFillBackground(true);
    ui::buildControls(*this, designTable());

    // Each pair ties a Picture row of the table to the SVG resource rendered into that label.
    const std::pair<const char*, const char*> pictures[] = {
        {"Image4", ":/app/info_cartoon.svg"},
        {"Image1", ":/app/info_version.svg"},
        {"Image2", ":/app/info_licence.svg"},
        {"Image3", ":/app/info_contact.svg"},
    };
    for (const auto& [name, resource] : pictures)
        ui::child<QLabel>(*this, name).setPixmap(ui::renderPicture(QString::fromLatin1(resource)));

    // The fields can be selected and copied with the mouse, but are not stops of the
    // keyboard's focus, so that none opens with its text selected.
    for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
        auto& e = ui::child<QLineEdit>(*this, name);
        // With no frame, the white fields read as plain text on the white dialog.
        e.setFrame(false);
        e.setFocusPolicy(Qt::ClickFocus);
    }
}

bool TInfo::event(QEvent* e) {
    // The base dialog handles the event first; its result is returned unchanged, and FormActivate
    // only adds a side effect.
    const bool handled = ui::CloseBoxDialog::event(e);
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return handled;
}

void TInfo::FormActivate() {
    // Park the focus on a control nobody can see.
    auto& holder = ui::child<QPushButton>(*this, "Button1");
    // The button is made visible just for the setFocus call and hidden again straight away, so it
    // never shows. Because the fields accept focus only by click, none of them is the one that
    // opens focused.
    holder.setVisible(true);
    holder.setFocus(Qt::OtherFocusReason);
    holder.setVisible(false);
}

}  // namespace app
