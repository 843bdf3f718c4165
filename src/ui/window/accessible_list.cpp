#include "accessible_list.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>

namespace ui {
namespace {

// A drop-down list as Qt's own interface presents it (role, parts, actions and state), but an
// editable one named by the name it was given or by its label, and valued by the text it
// shows. Qt's class for lists is not exported, so this one stands in for it whole.
class AccessibleList final : public QAccessibleWidget {
public:
    explicit AccessibleList(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    // Its parts, as a screen reader walks them: the pop-up, then the edit line of an editable list.
    int childCount() const override { return list()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(list()->view());
        if (index == 1) return QAccessible::queryAccessibleInterface(list()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object() == list()->view()) return 0;
        if (list()->lineEdit() && child->object() == list()->lineEdit()) return 1;
        return -1;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = list()->view()->isVisible();
        return s;
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                // A screen reader reads an editable list's value from its edit line, and a pick
                // list's from its name alone (Qt offers no selection of the pop-up to read it
                // from): a pick list keeps its item as its name and is told by its label.
                const QString own = QAccessibleWidget::text(QAccessible::Name);
                if (list()->lineEdit() && !own.isEmpty()) return own;
                const QString value = shown();
                return value.isEmpty() ? own : value;
            }
            case QAccessible::Value:
                return shown();
            case QAccessible::Accelerator:
                return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
            default:
                return QAccessibleWidget::text(t);
        }
    }

    // Both actions open a closed pop-up and close an open one.
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& action) const override {
        if (action == showMenuAction() || action == pressAction())
            return QComboBox::tr("Open the combo box selection popup");  // Qt's own text, translated by Qt
        return {};
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(object()); }
    QString shown() const {
        const QLineEdit* edit = list()->lineEdit();
        return edit ? edit->text() : list()->currentText();
    }
};

QAccessibleInterface* accessibleList(const QString& className, QObject* object) {
    if (className == QLatin1String(QComboBox::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new AccessibleList(static_cast<QComboBox*>(object));
    return nullptr;
}

}  // namespace

void nameListsForScreenReaders() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleList);
        return true;
    }();
    (void)installed;
}

}  // namespace ui
