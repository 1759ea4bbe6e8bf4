#pragma once
// Loads the translation of the program's texts (and of the toolkit's own dialogs) for a locale,
// when one is installed: "quaverly_<language>.qm" in the program's translations folder beside its
// installed data (share/quaverly/translations), or beside the program when it runs from where
// it was built.
#include <QLocale>
#include <QStringList>

class QCoreApplication;

namespace QV_Translations {

// The folders looked in, first to last.
QStringList searchFolders();
// Installs the translations for locale on the application; true when the program's own was found.
bool install(QCoreApplication& app, const QLocale& locale = QLocale::system(),
             const QStringList& folders = searchFolders());

} // namespace QV_Translations
