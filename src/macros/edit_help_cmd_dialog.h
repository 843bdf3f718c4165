#pragma once

#include <QDialog>

namespace macros {

// The macro editor dialog: one macro's name, command line and twelve help lines.
class TFormEditHelpCmd final : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditHelpCmd(QWidget* parent = nullptr);

    static constexpr int kDesignClientWidth = 376;
    static constexpr int kDesignClientHeight = 370;
};

}  // namespace macros
