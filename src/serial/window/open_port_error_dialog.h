#pragma once

#include "ui/window/close_box_dialog.h"

namespace serial {

// Shown when a send is asked for while no port is open: a picture, and nothing to press
// but the close box.
class TOpenPortError final : public ui::CloseBoxDialog {
    Q_OBJECT
public:
    explicit TOpenPortError(QWidget* parent = nullptr);

    static constexpr int kClientWidth = 595;
    static constexpr int kClientHeight = 492;
};

}  // namespace serial
