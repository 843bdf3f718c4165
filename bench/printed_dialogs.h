#pragma once

#include <QDialog>
#include <QString>
#include <cstdio>
#include <optional>

#include "ui/window/dialogs.h"

namespace bench {

// A benchmark shows no modal windows: what the terminal would say is printed instead.
class PrintedDialogs final : public ui::Dialogs {
public:
    void message(QWidget*, const QString& text) override { std::printf("message: %s\n", qPrintable(text)); }
    void runModal(QDialog& dialog) override { std::printf("dialog: %s\n", qPrintable(dialog.objectName())); }
    std::optional<QString> openFileName(QWidget*) override { return std::nullopt; }
    ui::Answer askYesNoCancel(QWidget*, const QString& question) override {
        std::printf("question: %s\n", qPrintable(question));
        return ui::Answer::No;
    }
};

}  // namespace bench
