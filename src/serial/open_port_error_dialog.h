#pragma once

#include <QDialog>

namespace serial {

// Shown when a send is asked for while no port is open: a picture, and nothing to press
// but the close box.
class TOpenPortError final : public QDialog {
    Q_OBJECT
public:
    explicit TOpenPortError(QWidget* parent = nullptr);

    static constexpr int kClientWidth = 595;
    static constexpr int kClientHeight = 492;
};

}  // namespace serial
