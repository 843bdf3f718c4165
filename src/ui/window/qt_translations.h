#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

namespace ui {

// Where the system keeps Qt's own translations.
QString systemQtTranslations();

// Qt's own Russian texts (the menus of text fields, the file dialog) from folder, for a
// window that is Russian whatever the user's language. Nothing when they are not there,
// and the program goes on with Qt's English. The translator belongs to the application.
QTranslator* installQtTranslations(QCoreApplication& application, const QString& folder);

}  // namespace ui
