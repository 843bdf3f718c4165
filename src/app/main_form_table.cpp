/*
 * Builds the main window's design table: one ui::ControlRow per control, giving its kind, its
 * parent by name, its designed bounds, its caption, hint and starting state, and the horizontal
 * and vertical rules that layout.cpp applies on resize. mainFormTable starts from five top-level
 * rows and then calls one helper per group; each helper appends its rows, except addFileOpener,
 * which inserts ahead of a row that addMacroPanel added. layoutBaseFromTable keeps rows in table
 * order, and that order decides which referring row computeLayout's second pass places first.
 */
#include "main_form_table.h"

#include <algorithm>
#include <string>

#include "commands/checksum_templates.h"
#include "macros/macro_grid.h"
#include "serial/line_choices.h"

namespace app {
namespace {

using ui::Border;
using ui::ControlRow;
using ui::HRule;
using ui::Kind;
using ui::VRule;
namespace colors = ui::colors;

// The help panel's cream background.
constexpr ui::WinColor kHelpCream = 0x00F0FBFF;

// Copies a fixed list of string views into owned strings for a row's item list; N is deduced from
// the array, so a list of any length works.
template <size_t N>
std::vector<std::string> items(const std::array<std::string_view, N>& list) {
    return {list.begin(), list.end()};
}

// The top bar inside Panel1. FiltrLog widens by d and every control after it moves right by d, so
// the filter field takes up the whole width change. With d = 100, FiltrLog's right edge goes from
// 577 to 677 and Srift's left from 584 to 684, which keeps the 7-pixel gap between them.
void addTopBar(std::vector<ControlRow>& t) {
    t.insert(t.end(), {
        {.name = "BTConnect", .kind = Kind::Button, .parent = "Panel1", .left = 0, .top = 0, .width = 65,
         .height = 25, .caption = "Connect"},
        {.name = "BTRescan", .kind = Kind::Button, .parent = "Panel1", .left = 64, .top = 0, .width = 65,
         .height = 25, .caption = "ReScan"},
        {.name = "ComPort", .kind = Kind::ComboBox, .parent = "Panel1", .left = 128, .top = 0, .width = 61,
         .height = 21, .caption = std::string(serial::kPortListPlaceholder), .hint = "Port",
         .accessibleName = "Порт",
         .background = colors::clWindow},
        {.name = "BaudRate", .kind = Kind::ComboBox, .parent = "Panel1", .left = 188, .top = 0, .width = 61,
         .height = 21, .hint = "BaudRate", .accessibleName = "Скорость",
         .items = items(serial::kBaudRateItems), .itemIndex = 0},
        {.name = "ComBits", .kind = Kind::ComboBox, .parent = "Panel1", .left = 248, .top = 0, .width = 37,
         .height = 21, .hint = "Bits", .accessibleName = "Биты данных", .items = items(serial::kDataBits),
         .itemIndex = 3},
        {.name = "ComStopBits", .kind = Kind::ComboBox, .parent = "Panel1", .left = 284, .top = 0, .width = 37,
         .height = 21, .hint = "StopBit", .accessibleName = "Стоповые биты",
         .items = items(serial::kStopBits), .itemIndex = 0},
        {.name = "AutoConnect", .kind = Kind::CheckBox, .parent = "Panel1", .left = 324, .top = 4, .width = 89,
         .height = 17, .caption = "AutoConnect"},
        {.name = "TimeOutRx", .kind = Kind::UpDown, .parent = "Panel1", .left = 408, .top = 0, .width = 17,
         .height = 24, .hint = "Временнй интервал разделения пакетов, мс", .accessibleName = "TimeRX, мс"},
        {.name = "TimeOutAns", .kind = Kind::StaticText, .parent = "Panel1", .left = 428, .top = 4, .width = 89,
         .height = 17, .caption = "TimeRX: ",
         .hint = "Если данные не поступают дольше указанного времени (мс), то приём данных завершён. "
                 "Следует учитывать возможность переполнения приёмного буфера, если установлен большой "
                 "таймаут.",
         .showHint = false, .border = Border::Sunken},
        {.name = "FiltrLog", .kind = Kind::Edit, .parent = "Panel1", .left = 520, .top = 4, .width = 57,
         .height = 19, .hint = "Фильтр сообщений", .accessibleName = "Фильтр сообщений",
         .font = {.bold = true}, .maxLength = 250,
         .background = colors::clWindow, .hrule = HRule::WidthPlusD},
        {.name = "Srift", .kind = Kind::UpDown, .parent = "Panel1", .left = 584, .top = 0, .width = 17,
         .height = 24, .hint = "Размер шрифта", .accessibleName = "Размер шрифта", .hrule = HRule::LeftPlusD},
        {.name = "SriftText", .kind = Kind::StaticText, .parent = "Panel1", .left = 604, .top = 4, .width = 29,
         .height = 17, .border = Border::Sunken, .hrule = HRule::LeftPlusD},
        {.name = "BTLog", .kind = Kind::Button, .parent = "Panel1", .left = 636, .top = 0, .width = 61,
         .height = 25, .caption = "Clear", .hint = "Очистить окно лога", .hrule = HRule::LeftPlusD},
        {.name = "StartLog", .kind = Kind::Button, .parent = "Panel1", .left = 696, .top = 0, .width = 61,
         .height = 25, .caption = "Start Log", .hrule = HRule::LeftPlusD},
        {.name = "StartStop", .kind = Kind::Button, .parent = "Panel1", .left = 756, .top = 0, .width = 61,
         .height = 25, .caption = "||", .hint = "Остановить/продолжить вывод лога",
         .accessibleName = "Пауза лога",
         .font = {.pixelSize = 32, .bold = true}, .hrule = HRule::LeftPlusD},
        {.name = "BTPalitra", .kind = Kind::Button, .parent = "Panel1", .left = 816, .top = 0, .width = 61,
         .height = 25, .caption = "Colors", .hint = "Цвет окна лога", .hrule = HRule::LeftPlusD},
        {.name = "BtInfo", .kind = Kind::Button, .parent = "Panel1", .left = 876, .top = 0, .width = 61,
         .height = 25, .caption = "Info", .hrule = HRule::LeftPlusD},
    });
}

// PStats is the only row here that sets a rule. AlignRight moves it by LogPanel's growth, and its
// children, placed inside it, move with it. PStats must come after LogPanel in the table: both are
// second-pass entries, and PStats reads LogPanel's placed width, so it would not shift at all if
// LogPanel were not placed yet.
void addLogPanel(std::vector<ControlRow>& t) {
    t.insert(t.end(), {
        {.name = "TextTime", .kind = Kind::StaticText, .parent = "LogPanel", .left = 4, .top = 16, .width = 53,
         .height = 17, .border = Border::Sunken},
        {.name = "OutMode", .kind = Kind::Panel, .parent = "LogPanel", .left = 64, .top = 0, .width = 117,
         .height = 45},
        {.name = "VisTime", .kind = Kind::CheckBox, .parent = "OutMode", .left = 4, .top = 16, .width = 57,
         .height = 17, .caption = "TIME + "},
        {.name = "RBASCII", .kind = Kind::RadioButton, .parent = "OutMode", .left = 64, .top = 8, .width = 49,
         .height = 17, .caption = "ASCII", .hint = "Пример: \"command\"", .checked = true},
        {.name = "RBHEX", .kind = Kind::RadioButton, .parent = "OutMode", .left = 64, .top = 24, .width = 49,
         .height = 17, .caption = "HEX", .hint = "Пример: \"00 01 02 03 0D 0E 12 13\""},
        {.name = "InputMode", .kind = Kind::Panel, .parent = "LogPanel", .left = 184, .top = 0, .width = 477,
         .height = 45},
        {.name = "Label1", .kind = Kind::Label, .parent = "InputMode", .left = 4, .top = 16, .width = 67,
         .height = 16, .caption = "Отправка:", .font = {.pixelSize = 13}},
        {.name = "RBManual", .kind = Kind::RadioButton, .parent = "InputMode", .left = 76, .top = 8, .width = 57,
         .height = 17, .caption = "Ручная", .checked = true},
        {.name = "RBAfterAns", .kind = Kind::RadioButton, .parent = "InputMode", .left = 160, .top = 8,
         .width = 97, .height = 17, .caption = "После ответа"},
        {.name = "RBSel", .kind = Kind::RadioButton, .parent = "InputMode", .left = 76, .top = 24, .width = 89,
         .height = 17, .caption = "При выборе"},
        {.name = "RBPeriod", .kind = Kind::RadioButton, .parent = "InputMode", .left = 160, .top = 24,
         .width = 81, .height = 17, .caption = "Период, мс:"},
        {.name = "PeriodTX", .kind = Kind::Edit, .parent = "InputMode", .left = 244, .top = 24, .width = 33,
         .height = 19, .caption = "1000", .accessibleName = "Период, мс", .maxLength = 5},
        {.name = "SendAsReconn", .kind = Kind::CheckBox, .parent = "InputMode", .left = 284, .top = 8,
         .width = 165, .height = 17, .caption = "Отправить при соединении"},
        {.name = "CiklSend", .kind = Kind::CheckBox, .parent = "InputMode", .left = 284, .top = 24, .width = 189,
         .height = 17, .caption = "Циклическая отправка из файла", .visible = false},
        // Aligned to the log panel's right edge, inside its one-pixel bevel.
        {.name = "PStats", .kind = Kind::Panel, .parent = "LogPanel", .left = 668, .top = 1, .width = 268,
         .height = 43, .hrule = HRule::AlignRight},
        // The counters grow to the right; each gets the room up to its neighbour.
        {.name = "LSend", .kind = Kind::Label, .parent = "PStats", .left = 8, .top = 8, .width = 86, .height = 13,
         .caption = "Send: 0",
         .hint = "Число отправленных пакетов"},
        {.name = "LRead", .kind = Kind::Label, .parent = "PStats", .left = 8, .top = 24, .width = 86, .height = 13,
         .caption = "Read: 0",
         .hint = "Число принятых пакетов"},
        {.name = "MinTimeWait", .kind = Kind::Label, .parent = "PStats", .left = 96, .top = 8, .width = 130,
         .height = 13,
         .caption = "MIN_T_W:  NA", .hint = "Минимальное время между принятыми пакетами"},
        {.name = "MaxTimeWait", .kind = Kind::Label, .parent = "PStats", .left = 96, .top = 24, .width = 130,
         .height = 13,
         .caption = "MAX_T_W: NA", .hint = "Максимальное время между принятыми пакетами"},
        {.name = "BTClrStat", .kind = Kind::Button, .parent = "PStats", .left = 228, .top = 12, .width = 35,
         .height = 21, .caption = "0", .hint = "Обнулить статистику", .accessibleName = "Обнулить статистику",
         .font = {.bold = true}},
    });
}

// MainStrCmd and the list selector take the width change through WidthPlusD, while the controls to
// their right shift by d and so keep their spacing. For example, CBLists ends at 297 + d and
// EditAllCmd starts at 302 + d. Several rows share one designed place and are told apart by
// visibility: CBLists, STListName and ListNameEDT at (8, 32); OldCommandsBT and ListDec at x 480;
// ButtonReadFile and ListInc at 564; and RBName, RbData and SendStart at 668. Each group shares
// one rule, so it stays stacked after any resize.
void addMacroPanel(std::vector<ControlRow>& t) {
    t.insert(t.end(), {
        {.name = "MainStrCmd", .kind = Kind::Edit, .parent = "MainPanel", .left = 8, .top = 6, .width = 641,
         .height = 19, .hint = "Командная строка", .accessibleName = "Команда", .showHint = false,
         .maxLength = 0x7fffffff,
         .background = colors::clWindow, .hrule = HRule::WidthPlusD},
        {.name = "Str1", .kind = Kind::Label, .parent = "MainPanel", .left = 636, .top = 8, .width = 27,
         .height = 17, .hrule = HRule::LeftPlusD},
        {.name = "LPlus", .kind = Kind::Label, .parent = "MainPanel", .left = 652, .top = 4, .width = 13,
         .height = 24, .caption = "+", .font = {.pixelSize = 19, .bold = true}, .hrule = HRule::LeftPlusD},
        {.name = "AddStrCmd", .kind = Kind::Edit, .parent = "MainPanel", .left = 668, .top = 6, .width = 261,
         .height = 19, .caption = "$0D",
         .hint = "Примеры: $0D$0A, *[XOR_8(1..n)]$0D$0A. Список алгоритмов расчёта контрольной суммы "
                 "появляется при нажатии \"Стрелка вниз\". ", .accessibleName = "Хвост команды",
         .background = colors::clWindow, .hrule = HRule::LeftPlusD},
        {.name = "Str2", .kind = Kind::Label, .parent = "MainPanel", .left = 916, .top = 8, .width = 27,
         .height = 17, .hrule = HRule::LeftPlusD},
        {.name = "CBLists", .kind = Kind::ComboBox, .parent = "MainPanel", .left = 8, .top = 32, .width = 289,
         .height = 32, .hint = "Можно дважды кликнуть мышкой", .accessibleName = "Список команд",
         .font = {.pixelSize = 20, .bold = true},
         .background = colors::clWindow, .hrule = HRule::WidthPlusD},
        {.name = "STListName", .kind = Kind::StaticText, .parent = "MainPanel", .left = 8, .top = 32,
         .width = 289, .height = 33, .hint = "Список откроется по двойному клику",
         .font = {.pixelSize = 24, .bold = true}, .visible = false, .border = Border::Sunken,
         .hrule = HRule::WidthPlusD},
        {.name = "ListNameEDT", .kind = Kind::Edit, .parent = "MainPanel", .left = 8, .top = 32, .width = 289,
         .height = 32, .accessibleName = "Имя списка", .font = {.pixelSize = 20, .bold = true},
         .visible = false, .maxLength = 150,
         .hrule = HRule::WidthPlusD},
        {.name = "EditAllCmd", .kind = Kind::Button, .parent = "MainPanel", .left = 302, .top = 32, .width = 87,
         .height = 33, .caption = "Редактор", .hrule = HRule::LeftPlusD},
        // "Очистить" and "Сохранить" share the place of one button, one above the other, so
        // that both can be read and pressed.
        {.name = "DelList", .kind = Kind::Button, .parent = "MainPanel", .left = 388, .top = 32, .width = 93,
         .height = 16, .caption = "Очистить", .hint = "Очистить весь список команд", .visible = false,
         .hrule = HRule::LeftPlusD},
        {.name = "SaveF", .kind = Kind::Button, .parent = "MainPanel", .left = 388, .top = 48, .width = 93,
         .height = 17, .caption = "Сохранить", .hint = "Сохранить все изменения в файл", .visible = false,
         .hrule = HRule::LeftPlusD},
        {.name = "OldCommandsBT", .kind = Kind::Button, .parent = "MainPanel", .left = 480, .top = 32,
         .width = 85, .height = 33, .caption = "Отправленные", .visible = false, .hrule = HRule::LeftPlusD},
        {.name = "ListDec", .kind = Kind::Button, .parent = "MainPanel", .left = 480, .top = 32, .width = 85,
         .height = 33, .caption = "<<<<<", .hint = "Предыдущий список", .accessibleName = "Предыдущий список",
         .font = {.pixelSize = 16, .bold = true},
         .visible = false, .enabled = false, .hrule = HRule::LeftPlusD},
        {.name = "ButtonReadFile", .kind = Kind::Button, .parent = "MainPanel", .left = 564, .top = 32,
         .width = 85, .height = 33, .caption = "Из файла", .hrule = HRule::LeftPlusD},
        {.name = "ListInc", .kind = Kind::Button, .parent = "MainPanel", .left = 564, .top = 32, .width = 85,
         .height = 33, .caption = ">>>>>", .hint = "Следующий список", .accessibleName = "Следующий список",
         .font = {.pixelSize = 16, .bold = true},
         .visible = false, .hrule = HRule::LeftPlusD},
        {.name = "RBName", .kind = Kind::RadioButton, .parent = "MainPanel", .left = 668, .top = 32,
         .width = 113, .height = 17, .caption = "Имя команды", .checked = true, .hrule = HRule::LeftPlusD},
        {.name = "RbData", .kind = Kind::RadioButton, .parent = "MainPanel", .left = 668, .top = 48,
         .width = 117, .height = 17, .caption = "Командная строка", .hrule = HRule::LeftPlusD},
        {.name = "SendStart", .kind = Kind::Button, .parent = "MainPanel", .left = 668, .top = 32, .width = 129,
         .height = 33, .caption = "Отправить из файла", .visible = false, .hrule = HRule::LeftPlusD},
        {.name = "ButtonSend", .kind = Kind::Button, .parent = "MainPanel", .left = 800, .top = 32,
         .width = 129, .height = 33, .caption = "Отправить", .hrule = HRule::LeftPlusD},
    });

    // One button per macro cell, with bounds and column from macros::macroCell. MacroColumn moves
    // a button by (column - 1) * a and widens it by a, or by 2a from column 6 on, where a = d / 7.
    // With d = 140, a column 2 button moves right by 20 and widens by 20.
    for (int n = 1; n <= macros::kMacroCount; ++n) {
        const macros::MacroCell c = macros::macroCell(n);
        t.push_back({.name = "Button" + std::to_string(n), .kind = Kind::Button, .parent = "MainPanel",
                     .left = c.left, .top = c.top, .width = c.width, .height = c.height,
                     .accessibleName = "Макрос " + std::to_string(n), .hrule = HRule::MacroColumn,
                     .column = c.column});
    }
    // Each macro's edit field lies hidden on its button's cell. SameBoundsAs copies only left and
    // width, so top and height stay as designed. The buttons depend on no other control and are
    // placed in the first pass, so each edit reads its button's moved bounds.
    for (int n = 1; n <= macros::kMacroCount; ++n) {
        const macros::MacroCell c = macros::macroCell(n);
        t.push_back({.name = "Edit" + std::to_string(n), .kind = Kind::Edit, .parent = "MainPanel",
                     .left = c.left, .top = c.top, .width = c.width, .height = c.height,
                     .accessibleName = "Макрос " + std::to_string(n), .visible = false,
                     .maxLength = 50, .hrule = HRule::SameBoundsAs, .ref = "Button" + std::to_string(n)});
    }

    // A hidden list under the command area. Its left follows MainWindow's left, and its width is
    // set to the x of AddStrCmd's right edge. Both are read after those controls have moved in the
    // first pass.
    t.push_back({.name = "OldCmdList", .kind = Kind::ListBox, .parent = "MainPanel", .left = 8, .top = 72,
                 .width = 877, .height = 193, .accessibleName = "Отправленные команды", .visible = false,
                 .background = colors::clWindow,
                 .hrule = HRule::LeftOfToRightEdgeOf, .ref = "MainWindow", .ref2 = "AddStrCmd"});
    for (int k = 1; k <= 12; ++k) {
        t.push_back({.name = "STH" + std::to_string(k), .kind = Kind::StaticText, .parent = "MainPanel",
                     .left = 668, .top = 72 + 16 * (k - 1), .width = 261, .height = 17,
                     .font = {.bold = k == 1}, .align = k == 1 ? ui::TextAlign::Center : ui::TextAlign::Left,
                     .background = kHelpCream, .hrule = HRule::LeftPlusD});
    }
    // STLog and the hidden StaticText1 share one place. StaticText1 keeps MainStrCmd's left and
    // takes its width from Button41's right edge instead of widening by d. StaticText3 and LBTail
    // follow AddStrCmd's left, which itself moves by d, and FastOldCmd keeps MainStrCmd's width.
    // Every control referenced here is placed in the first pass. The pick lists start at top 24,
    // one pixel above their edit lines' bottom edge at 25, and reach down to 265.
    t.insert(t.end(), {
        {.name = "STLog", .kind = Kind::StaticText, .parent = "MainPanel", .left = 8, .top = 272, .width = 641,
         .height = 17, .caption = "Запись в файл не ведётся", .border = Border::Sunken,
         .hrule = HRule::WidthPlusD},
        {.name = "StaticText1", .kind = Kind::StaticText, .parent = "MainPanel", .left = 8, .top = 272,
         .width = 641, .height = 17, .caption = "Двойной клик по команде откроет окно редактирования справки",
         .visible = false, .border = Border::Sunken, .background = colors::clYellow,
         .hrule = HRule::LeftOfToRightEdgeOf, .ref = "MainStrCmd", .ref2 = "Button41"},
        {.name = "StaticText3", .kind = Kind::StaticText, .parent = "MainPanel", .left = 668, .top = 272,
         .width = 261, .height = 17, .caption = "TX: 0, RX: 0", .border = Border::Sunken,
         .hrule = HRule::LeftOf, .ref = "AddStrCmd"},
        // The two pick lists drop down over everything below their edit lines.
        {.name = "FastOldCmd", .kind = Kind::ListBox, .parent = "MainPanel", .left = 8, .top = 24, .width = 641,
         .height = 241, .accessibleName = "Недавние команды", .visible = false,
         .background = colors::clWindow, .hrule = HRule::WidthOf,
         .ref = "MainStrCmd"},
        {.name = "LBTail", .kind = Kind::ListBox, .parent = "MainPanel", .left = 668, .top = 24, .width = 261,
         .height = 241, .accessibleName = "Контрольные суммы", .visible = false,
         .background = colors::clWindow,
         .items = items(commands::kChecksumTemplates), .hrule = HRule::LeftOf, .ref = "AddStrCmd"},
    });
}

// The line panel: a row of its own under the designed window, shown only when asked for,
// so that the designed window stays as it was while it is closed. Its opener takes the
// free corner above the clock.
void addLinePanel(std::vector<ControlRow>& t) {
    // BTLine sits in LogPanel at top 1 and is 15 high, so it ends where TextTime begins at 16.
    // LinePanel has no parent and is the only row here that sets rules: it widens by d and moves
    // down by dh, while its children set none and move with it. Its top and height come from
    // kLinePanelTop and kLinePanelHeight.
    t.insert(t.end(), {
        {.name = "BTLine", .kind = Kind::Button, .parent = "LogPanel", .left = 4, .top = 1, .width = 53,
         .height = 15, .caption = "Линия", .hint = "Чётность, поток, DTR, RTS, Break и линии модема"},
        {.name = "LinePanel", .kind = Kind::Panel, .left = 4, .top = kLinePanelTop, .width = 937,
         .height = kLinePanelHeight, .visible = false, .hrule = HRule::WidthPlusD, .vrule = VRule::FollowBottom},
        {.name = "STParity", .kind = Kind::Label, .parent = "LinePanel", .left = 4, .top = 6, .width = 57,
         .height = 13, .caption = "Чётность:"},
        {.name = "ComParity", .kind = Kind::ComboBox, .parent = "LinePanel", .left = 64, .top = 2, .width = 69,
         .height = 21, .hint = "Чётность", .accessibleName = "Чётность", .items = items(serial::kParities),
         .itemIndex = 0},
        {.name = "STFlow", .kind = Kind::Label, .parent = "LinePanel", .left = 140, .top = 6, .width = 39,
         .height = 13, .caption = "Поток:"},
        {.name = "ComFlow", .kind = Kind::ComboBox, .parent = "LinePanel", .left = 180, .top = 2, .width = 81,
         .height = 21, .hint = "Управление потоком", .accessibleName = "Поток",
         .items = items(serial::kFlowControls), .itemIndex = 0},
        {.name = "CBDtr", .kind = Kind::CheckBox, .parent = "LinePanel", .left = 272, .top = 4, .width = 49,
         .height = 17, .caption = "DTR"},
        {.name = "CBRts", .kind = Kind::CheckBox, .parent = "LinePanel", .left = 324, .top = 4, .width = 49,
         .height = 17, .caption = "RTS"},
        {.name = "BTBreak", .kind = Kind::Button, .parent = "LinePanel", .left = 384, .top = 2, .width = 53,
         .height = 21, .caption = "Break"},
        {.name = "BreakMs", .kind = Kind::Edit, .parent = "LinePanel", .left = 440, .top = 3, .width = 37,
         .height = 19, .caption = "250", .maxLength = 4, .background = colors::clWindow},
        {.name = "STBreakMs", .kind = Kind::Label, .parent = "LinePanel", .left = 480, .top = 6, .width = 17,
         .height = 13, .caption = "мс"},
        {.name = "STCts", .kind = Kind::StaticText, .parent = "LinePanel", .left = 508, .top = 4, .width = 49,
         .height = 17, .caption = "CTS: ?", .border = Border::Sunken, .align = ui::TextAlign::Center},
        {.name = "STDsr", .kind = Kind::StaticText, .parent = "LinePanel", .left = 560, .top = 4, .width = 49,
         .height = 17, .caption = "DSR: ?", .border = Border::Sunken, .align = ui::TextAlign::Center},
        {.name = "STDcd", .kind = Kind::StaticText, .parent = "LinePanel", .left = 612, .top = 4, .width = 49,
         .height = 17, .caption = "DCD: ?", .border = Border::Sunken, .align = ui::TextAlign::Center},
        {.name = "STRi", .kind = Kind::StaticText, .parent = "LinePanel", .left = 664, .top = 4, .width = 49,
         .height = 17, .caption = "RI: ?", .border = Border::Sunken, .align = ui::TextAlign::Center},
        {.name = "STLineEnd", .kind = Kind::Label, .parent = "LinePanel", .left = 718, .top = 6, .width = 35,
         .height = 13, .caption = "Конец:"},
        {.name = "ComLineEnd", .kind = Kind::ComboBox, .parent = "LinePanel", .left = 754, .top = 2, .width = 65,
         .height = 21, .hint = "Конец принятой строки", .accessibleName = "Конец принятой строки",
         .items = items(serial::kLineEnds), .itemIndex = 0},
        {.name = "CBFirstByte", .kind = Kind::CheckBox, .parent = "LinePanel", .left = 824, .top = 4, .width = 109,
         .height = 17, .caption = "Время 1-го байта",
         .hint = "Метка принятой строки — время её первого байта, а не время записи"},
    });
}

// The plot window's opener takes the free corner above TIME +, beside the line panel's.
void addPlotOpener(std::vector<ControlRow>& t) {
    // At (4, 1) in OutMode, 15 high and 57 wide, directly over VisTime, which starts at top 16
    // with the same left and width.
    t.push_back({.name = "BTPlot", .kind = Kind::Button, .parent = "OutMode", .left = 4, .top = 1, .width = 57,
                 .height = 15, .caption = "График", .hint = "График чисел из принятых строк (Ctrl+G)"});
}

// The capture's button takes the free corner above "Отправка:", beside the plot's opener.
void addCaptureButton(std::vector<ControlRow>& t) {
    // Same corner in InputMode: 15 high, so it ends where Label1 starts at top 16; it is 57 wide
    // against Label1's 67.
    t.push_back({.name = "BTCapture", .kind = Kind::Button, .parent = "InputMode", .left = 4, .top = 1,
                 .width = 57, .height = 15, .caption = "Захват",
                 .hint = "Захват байтов линии в обе стороны, как прошли, в файл pcap"});
}

// The file sending's opener takes the free place between the editor's button and "Из файла".
// The editor's own buttons take that place while it is open and a command file's name
// spreads over it while one is loaded: the opener is hidden then, as "Из файла" is in the
// editor, and stands under them, before them in the table.
void addFileOpener(std::vector<ControlRow>& t) {
    // Finds the first row named OldCommandsBT, so this must run after addMacroPanel. If that row
    // were absent, find_if would return end and the button would be appended instead.
    const auto under =
        std::find_if(t.begin(), t.end(), [](const ControlRow& r) { return r.name == "OldCommandsBT"; });
    // BTFile takes the same place, 85 by 33 at (480, 32), and the same LeftPlusD rule as
    // OldCommandsBT and ListDec, so the three stay stacked after a resize.
    t.insert(under, {.name = "BTFile", .kind = Kind::Button, .parent = "MainPanel", .left = 480, .top = 32,
                     .width = 85, .height = 33, .caption = "Файл",
                     .hint = "Отправка файла в порт: как есть, XMODEM, XMODEM-1K, YMODEM (Ctrl+O)",
                     .hrule = HRule::LeftPlusD});
}

}  // namespace

// Builds a fresh table on every call; the main form calls it once to build the controls and again
// to take the layout base. The top-level rows stack vertically: MainWindow ends at 403, LogPanel
// runs from 406 to 451, and MainPanel from 452 to 749.
std::vector<ControlRow> mainFormTable() {
    // The log takes the height change. MainWindow and the hidden SecondWindow, which shares its
    // place, stretch by dh, MainPanel moves down by dh, and LogPanel is placed directly above
    // MainPanel. LogPanel's ref serves only its vertical rule. With dh = 100, MainWindow becomes
    // 475 high, MainPanel's top moves to 552, and LogPanel's top to 507.
    std::vector<ControlRow> t = {
        {.name = "Panel1", .kind = Kind::Panel, .left = 4, .top = 0, .width = 937, .height = 25,
         .hrule = HRule::WidthPlusD},
        {.name = "MainWindow", .kind = Kind::LineView, .left = 4, .top = 28, .width = 937, .height = 375,
         .accessibleName = "Лог",
         .background = colors::clWindow, .hrule = HRule::WidthPlusD, .vrule = VRule::StretchHeight},
        {.name = "SecondWindow", .kind = Kind::Memo, .left = 4, .top = 28, .width = 937, .height = 375,
         .accessibleName = "Остановленный лог",
         .visible = false, .background = colors::clInfoBk, .hrule = HRule::WidthPlusD,
         .vrule = VRule::StretchHeight},
        {.name = "LogPanel", .kind = Kind::Panel, .left = 4, .top = 406, .width = 937, .height = 45,
         .hrule = HRule::WidthPlusD, .ref = "MainPanel", .vrule = VRule::Above},
        {.name = "MainPanel", .kind = Kind::Panel, .left = 4, .top = 452, .width = 937, .height = 297,
         .hrule = HRule::WidthPlusD, .vrule = VRule::FollowBottom},
    };
    // Each helper appends after the rows of the previous one, so later groups come later in the
    // table; only addFileOpener inserts among rows that were added earlier.
    addTopBar(t);
    addLogPanel(t);
    addMacroPanel(t);
    addLinePanel(t);
    addPlotOpener(t);
    addCaptureButton(t);
    addFileOpener(t);
    return t;
}

}  // namespace app
