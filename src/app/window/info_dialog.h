#pragma once

#include "ui/window/close_box_dialog.h"

namespace app {

// The "about" window: title, version, pictures, the project's details in fields that can
// be selected and copied but not changed, and a signature line.
class TInfo final : public ui::CloseBoxDialog {
    Q_OBJECT
public:
    explicit TInfo(QWidget* parent = nullptr);

    static constexpr int kClientWidth = 581;
    static constexpr int kClientHeight = 462;

    void FormActivate();

protected:
    bool event(QEvent* e) override;
};

}  // namespace app
