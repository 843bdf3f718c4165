#pragma once

namespace ui {

// Makes every editable drop-down list tell a screen reader its name and its value apart. Qt on
// Linux names a list by the item it shows and leaves the name it was given to the list's parts,
// so that a screen reader says "1200 combo box" and never what the list chooses. Pick lists
// and lists without a name of their own keep Qt's way. Installed once, before the first list is
// asked for.
void nameListsForScreenReaders();

}  // namespace ui
