#pragma once
// The "com.apple.iApps" preferences domain, the way the program finds the iTunes library file.
// Read from the property list $XDG_CONFIG_HOME/com.apple.iApps.plist when that file holds a
// dictionary; otherwise made up of the library files that exist at the usual places
// (~/Music/iTunes/iTunes Music Library.xml, ~/Music/iTunes/iTunes Library.xml).
// Its "iTunesRecentDatabases" entry is a list of file URL texts, the first one being the library.
#include <QString>
#include <QStringList>
#include <QVariant>

inline constexpr const char* QVIAppsDomainName = "com.apple.iApps";
inline constexpr const char* QVITunesRecentDatabasesKey = "iTunesRecentDatabases";

class QV_IAppsDomain {
public:
    static QString plistPath();
    static QVariantMap read();
    // The places where a library usually lies that hold something (a file, or anything else that
    // a reader should name rather than pass over), in the order they are tried.
    static QStringList usualLibraryPaths();
    // Makes libraryPath the first entry of "iTunesRecentDatabases" (other entries of the domain
    // are kept) and writes the plist atomically. False when the file could not be written.
    static bool setLibraryPath(const QString& libraryPath);
};
