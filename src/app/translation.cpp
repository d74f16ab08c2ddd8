/*
 * Loads Qt's Russian texts and installs them in the application; a failure of either step ends the
 * same way.
 */
#include "app/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace lotdraw::app {

bool installRussianTranslation(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Being a child of app, the unused translator would otherwise live as long as app.
        delete translator;
        return false;
    }
    return true;
}

} // namespace lotdraw::app
