#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "dialogs.h"
#include "save_dialog.h"

namespace ui {

void QtDialogs::message(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Sarvik"), text, QMessageBox::Ok, parent);
    // Some messages carry a command to run or a path to look at: they can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void QtDialogs::runModal(QDialog& dialog) { dialog.exec(); }

std::optional<QString> QtDialogs::openFileName(QWidget* parent) {
    const QString name = QFileDialog::getOpenFileName(parent, QString(), QString(), QString());
    if (name.isEmpty()) return std::nullopt;
    return name;
}

Answer QtDialogs::askYesNoCancel(QWidget* parent, const QString& question) {
    TSave box(question, parent);
    box.exec();
    return box.answer();
}

}  // namespace ui
