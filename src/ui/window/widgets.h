#pragma once

#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/control_row.h"
#include "ui/win_color.h"

class QApplication;
class QComboBox;
class QLineEdit;

namespace ui {

// The family and pixel size that stand in for the design's "MS Sans Serif" 8 pt:
// metric-compatible, so captions fit the designed bounds.
QString defaultFontFamily();
constexpr int kDefaultFontPixels = 11;

// The look every window of the terminal is drawn in: one style and the default font.
void setupApplication(QApplication& application);

// Points as the design measures them (96 dots per inch) to pixels.
int pointsToPixels(int points);

// Builds every control of a design table as a child of root, in table order (later rows
// stand on top of earlier ones), each with its design name as its object name.
void buildControls(QWidget& root, const std::vector<ControlRow>& table);

// A control of a built window by its design name; a missing name is a programming error.
template <class T = QWidget>
T& child(const QObject& root, const char* name) {
    T* w = root.findChild<T*>(QString::fromLatin1(name));
    if (!w) throw std::logic_error(std::string("no control named ") + name);
    return *w;
}

// Text typed into an editable list that equals one of its items chooses that item, as the
// list's completion does on the platform the terminal was designed for.
void chooseTypedItems(QComboBox& list);

// The list drops down whole and as wide as its widest item, however narrow the control:
// a long list that scrolled in a narrow pop-up would cut its longer items short.
void dropDownWhole(QComboBox& list);

// A text too wide for the list's edit field is shown in the narrow cut of the font, so that
// it is seen whole instead of scrolled past its first digits.
void narrowWhenLong(QComboBox& list);
// Puts a stored text into an edit line whose maximum length is meant for typing only: a
// longer text raises the line's limit and is shown whole, where Qt would cut it.
void showStoredText(QLineEdit& edit, const QString& text, int typingLimit);

// Colours as the settings store them; the value set is kept on the control and read back.
void setBackground(QWidget& w, WinColor color);
WinColor background(const QWidget& w);
void setTextColor(QWidget& w, WinColor color);
WinColor textColor(const QWidget& w);

// The small integer that many controls carry: a state or their number in a family.
void setTag(QWidget& w, int tag);
int tag(const QWidget& w);

// Caption of labels, buttons, check boxes and radio buttons; text of edit lines.
QString caption(const QWidget& w);
void setCaption(QWidget& w, const QString& text);

}  // namespace ui
