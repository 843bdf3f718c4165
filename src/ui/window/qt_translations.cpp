/*
 * Finds where the system keeps Qt's translations, and loads Qt's Russian base texts from a chosen
 * folder into a translator that the application owns.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui {

QString systemQtTranslations() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QTranslator* installQtTranslations(QCoreApplication& application, const QString& folder) {
    auto* translator = new QTranslator(&application);
    // If loading or installing fails, the translator is deleted, so the caller gets null and
    // nothing is left installed.
    if (!translator->load(QStringLiteral("qtbase_ru"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace ui
