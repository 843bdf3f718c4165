#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <memory>

#include "ui/window/pick_list.h"

namespace commands {

// The tail line and the pick list of checksum templates under it. The tail line never
// sends: Enter does nothing there, Esc empties it.
class TailPicker final : public QObject {
    Q_OBJECT
public:
    TailPicker(QLineEdit& tail, QListWidget& templates, QLabel& arrow);
    ~TailPicker() override;

    ui::PickList& picker() const { return *m_picker; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit& m_tail;
    std::unique_ptr<ui::PickList> m_picker;
};

}  // namespace commands
