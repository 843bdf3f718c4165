/*
 * Turns design table rows into Qt widgets and keeps design-style state on them. buildControls
 * makes each row's widget under root, or under a named control built earlier. It then applies the
 * row's font, geometry, hint, screen-reader name, colours and enabled and visible state. Colours,
 * tag and hint live as dynamic properties on each widget, so the getters read back what the
 * setters stored and return defaults when nothing was set. The combo helpers connect to edit-text
 * changes, so they apply to lists that are already built.
 */
#include "widgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "accessible_list.h"
#include "line_view.h"
#include "updown.h"

namespace ui {
namespace {

// The dynamic property names under which colours, tag and hint are kept on each widget; setters
// and getters must use the same ones.
constexpr const char* kBackProperty = "winBackground";
constexpr const char* kTextProperty = "winTextColor";
constexpr const char* kTagProperty = "tag";
constexpr const char* kHintProperty = "hint";

QColor toQColor(WinColor c) {
    const Rgb rgb = toRgb(c);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// Uses the string's size, so embedded null bytes stay in the text instead of ending it.
QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Makes the bare widget for a row's kind with only that kind's own settings; buildControls sets
// the rest. A kind outside the switch gives null.
QWidget* makeWidget(const ControlRow& s, QWidget* parent) {
    switch (s.kind) {
        case Kind::Panel: {
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::Panel);
            f->setFrameShadow(QFrame::Raised);
            f->setLineWidth(1);
            f->setAutoFillBackground(true);
            return f;
        }
        case Kind::Button: {
            auto* b = new QPushButton(fromUtf8(s.caption), parent);
            // Enter presses the button that has the focus, in every window.
            b->setAutoDefault(true);
            return b;
        }
        case Kind::Edit: {
            auto* e = new QLineEdit(fromUtf8(s.caption), parent);
            if (s.maxLength > 0) e->setMaxLength(s.maxLength);
            e->setReadOnly(s.readOnly);
            // The cursor goes to the start, so a text longer than the field shows its beginning.
            e->setCursorPosition(0);
            return e;
        }
        case Kind::Memo: {
            auto* m = new QPlainTextEdit(fromUtf8(s.caption), parent);
            m->setReadOnly(s.readOnly);
            m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            return m;
        }
        case Kind::LineView:
            return new LineView(parent);
        case Kind::ListBox: {
            auto* l = new QListWidget(parent);
            for (const auto& item : s.items) l->addItem(fromUtf8(item));
            return l;
        }
        case Kind::ComboBox: {
            auto* c = new QComboBox(parent);
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            for (const auto& item : s.items) c->addItem(fromUtf8(item));
            // An index of -1 leaves no item chosen, and the row's caption then fills the edit line
            // instead.
            c->setCurrentIndex(s.itemIndex);
            if (s.itemIndex < 0) c->setEditText(fromUtf8(s.caption));
            c->lineEdit()->setCursorPosition(0);  // a narrow list shows the start of its text
            return c;
        }
        case Kind::CheckBox: {
            auto* c = new QCheckBox(fromUtf8(s.caption), parent);
            c->setChecked(s.checked);
            return c;
        }
        case Kind::RadioButton: {
            auto* r = new QRadioButton(fromUtf8(s.caption), parent);
            r->setChecked(s.checked);
            return r;
        }
        case Kind::Label:
        case Kind::StaticText:
        // Label, static text and picture all become labels. A picture's text sits at the top and
        // the others are centred vertically; only a centre alignment centres horizontally.
        case Kind::Picture: {
            auto* l = new QLabel(fromUtf8(s.caption), parent);
            l->setTextFormat(Qt::PlainText);
            const Qt::Alignment h = s.align == TextAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft;
            l->setAlignment(h | (s.kind == Kind::Picture ? Qt::AlignTop : Qt::AlignVCenter));
            if (s.border == Border::Sunken) {
                l->setFrameShape(QFrame::Panel);
                l->setFrameShadow(QFrame::Sunken);
                l->setLineWidth(1);
            }
            // Only static text, or a row with its own background, paints a background; other
            // labels show their parent through.
            l->setAutoFillBackground(s.kind == Kind::StaticText || s.background.has_value());
            return l;
        }
        case Kind::UpDown:
            return new UpDown(parent);
    }
    return nullptr;
}

// A screen reader reads the parts of a control as controls of their own: the edit line and
// the pop-up of a list, the arrows of an up-down.
void nameForScreenReader(QWidget& w, const QString& name) {
    w.setAccessibleName(name);
    if (auto* list = qobject_cast<QComboBox*>(&w)) {
        if (QLineEdit* edit = list->lineEdit()) edit->setAccessibleName(name);
        list->view()->setAccessibleName(name);
    } else if (auto* arrows = qobject_cast<UpDown*>(&w)) {
        arrows->upButton()->setAccessibleName(name + QStringLiteral(": больше"));
        arrows->downButton()->setAccessibleName(name + QStringLiteral(": меньше"));
    }
}

}  // namespace

QString defaultFontFamily() { return QStringLiteral("Liberation Sans"); }

void setupApplication(QApplication& application) {
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont f(defaultFontFamily());
    f.setPixelSize(kDefaultFontPixels);
    application.setFont(f);
    nameListsForScreenReaders();
}

// Each point is 96/72 pixels, rounded to the nearest: 8 points gives 10.67, so 11 pixels, the
// default font size.
int pointsToPixels(int points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }

void buildControls(QWidget& root, const std::vector<ControlRow>& table) {
    for (const ControlRow& s : table) {
        // Parents are found by name among root's descendants, so a parent row must come earlier in
        // the table; a missing one throws logic_error.
        QWidget* parent = s.parent.empty() ? &root : &child(root, s.parent.c_str());
        QWidget* w = makeWidget(s, parent);
        w->setObjectName(QString::fromStdString(s.name));
        // A row with no size, no bold and no family keeps the inherited font. Otherwise bold is
        // always taken from the row, so a row that gives only a size turns bold off.
        if (s.font.pixelSize > 0 || s.font.bold || !s.font.family.empty()) {
            QFont f = w->font();
            if (!s.font.family.empty()) f.setFamily(fromUtf8(s.font.family));
            if (s.font.pixelSize > 0) f.setPixelSize(s.font.pixelSize);
            f.setBold(s.font.bold);
            w->setFont(f);
        }
        // Either size being positive sets the full geometry, even if the other is zero. Only when
        // both are zero does the widget take its own preferred size at the given position.
        if (s.width > 0 || s.height > 0) {
            w->setGeometry(s.left, s.top, s.width, s.height);
        } else {
            w->move(s.left, s.top);
            w->adjustSize();
        }
        // The hint is stored on every widget, even when empty, but becomes a tooltip only when the
        // row asks for that.
        w->setProperty(kHintProperty, fromUtf8(s.hint));
        if (!s.accessibleName.empty()) nameForScreenReader(*w, fromUtf8(s.accessibleName));
        if (s.showHint && !s.hint.empty()) w->setToolTip(fromUtf8(s.hint));
        if (s.background) setBackground(*w, *s.background);
        if (s.textColor) setTextColor(*w, *s.textColor);
        w->setEnabled(s.enabled);
        w->setVisible(s.visible);
    }
}

void chooseTypedItems(QComboBox& list) {
    // The connection's context is the list, so the handler goes away with it. Only an exact,
    // case-sensitive match chooses an item, and an item that is already current is not chosen
    // again.
    QObject::connect(&list, &QComboBox::editTextChanged, &list, [&list](const QString& text) {
        const int i = list.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0 && i != list.currentIndex()) list.setCurrentIndex(i);
    });
}

void dropDownWhole(QComboBox& list) {
    list.setMaxVisibleItems(list.count());
    QAbstractItemView& view = *list.view();
    const QFontMetrics metrics(view.font());
    int widest = 0;
    for (int i = 0; i < list.count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(list.itemText(i)));
    // The item's own margins, as the style draws them, and the pop-up's frame; the pop-up
    // draws its items as menu items, whose own size says what their margins need.
    const int margins = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
    // The wider of the measured text plus margins and the view's own column hint wins. For
    // example, a widest item of 100 pixels with a focus margin of 2 gives 106.
    widest = std::max(widest + margins, view.sizeHintForColumn(0));
    view.setMinimumWidth(widest + 2 * view.frameWidth());
}

void narrowWhenLong(QComboBox& list) {
    // Measures the text against the edit field the style would give this list as an editable one.
    // The narrow family is used only when the text overflows, and a shorter text gets the list's
    // own font back.
    const auto fit = [&list](const QString& text) {
        QStyleOptionComboBox option;
        option.initFrom(&list);
        option.editable = true;
        const QRect field =
            list.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list);
        // The edit line keeps two pixels clear on either side of its text.
        const int room = field.width() - 4;
        QFont font = list.font();
        if (QFontMetrics(font).horizontalAdvance(text) > room)
            font.setFamily(QStringLiteral("Liberation Sans Narrow"));
        if (QLineEdit* edit = list.lineEdit()) edit->setFont(font);
    };
    QObject::connect(&list, &QComboBox::editTextChanged, &list, fit);
    // The text already shown is fitted at once, before any edit.
    fit(list.currentText());
}

void showStoredText(QLineEdit& edit, const QString& text, int typingLimit) {
    {
        const QSignalBlocker quiet(edit);  // no change handler for a text about to be replaced
        // The limit is at least the text's length: a typing limit of 5 and a stored text of 8
        // characters gives 8, while a shorter text keeps the typing limit.
        edit.setMaxLength(std::max(typingLimit, static_cast<int>(text.size())));
    }
    edit.setText(text);
}

void setBackground(QWidget& w, WinColor color) {
    // Both the Base and Window roles take the colour, so edit fields and plain widgets alike show
    // it.
    w.setProperty(kBackProperty, QVariant::fromValue<quint32>(color));
    QPalette p = w.palette();
    p.setColor(QPalette::Base, toQColor(color));
    p.setColor(QPalette::Window, toQColor(color));
    w.setPalette(p);
}

WinColor background(const QWidget& w) {
    const QVariant v = w.property(kBackProperty);
    // A widget never given a colour reads as the button face colour, whatever its palette holds.
    return v.isValid() ? v.value<quint32>() : colors::clBtnFace;
}

void setTextColor(QWidget& w, WinColor color) {
    w.setProperty(kTextProperty, QVariant::fromValue<quint32>(color));
    QPalette p = w.palette();
    p.setColor(QPalette::Text, toQColor(color));
    p.setColor(QPalette::WindowText, toQColor(color));
    w.setPalette(p);
}

WinColor textColor(const QWidget& w) {
    const QVariant v = w.property(kTextProperty);
    return v.isValid() ? v.value<quint32>() : colors::clWindowText;
}

void setTag(QWidget& w, int tag) { w.setProperty(kTagProperty, tag); }

// An unset tag reads as 0.
int tag(const QWidget& w) { return w.property(kTagProperty).toInt(); }

QString caption(const QWidget& w) {
    // Types are tried in this order and the first match wins; any other widget reads as an empty
    // text.
    if (auto* l = qobject_cast<const QLabel*>(&w)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(&w)) return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(&w)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(&w)) return c->currentText();
    return {};
}

// Any other widget type ignores the text. A list takes it as its edit text, which leaves the
// chosen item as it is unless chooseTypedItems is connected.
void setCaption(QWidget& w, const QString& text) {
    if (auto* l = qobject_cast<QLabel*>(&w)) return l->setText(text);
    if (auto* b = qobject_cast<QAbstractButton*>(&w)) return b->setText(text);
    if (auto* e = qobject_cast<QLineEdit*>(&w)) return e->setText(text);
    if (auto* c = qobject_cast<QComboBox*>(&w)) return c->setEditText(text);
}

}  // namespace ui
