/*
 * Installs up to two translators, the toolkit's and the program's, and reports only on the
 * program's. installTranslator() takes no ownership, so each translator is a child of the
 * application, and one that finds no file is deleted.
 */
#include "app/QV_Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace QV_Translations {

QStringList searchFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    return {program + QStringLiteral("/../share/quaverly/translations"), program + QStringLiteral("/translations")};
}

bool install(QCoreApplication& app, const QLocale& locale, const QStringList& folders)
{
    // The toolkit's own texts (standard buttons, file dialogs), where the system has them.
    auto* toolkit = new QTranslator(&app);
    if (toolkit->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(toolkit);
    else
        delete toolkit;

    auto* own = new QTranslator(&app);
    for (const QString& folder : folders) {
        // The first folder with a match ends the search. load() also tries shorter names, so a
        // de_DE locale can be served by quaverly_de.qm.
        if (own->load(locale, QStringLiteral("quaverly"), QStringLiteral("_"), folder)) {
            app.installTranslator(own);
            return true;
        }
    }
    delete own;
    return false;
}

} // namespace QV_Translations
