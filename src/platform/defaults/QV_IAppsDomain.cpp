/*
 * Reading returns the stored plist whole when it yields a dictionary, and otherwise builds a
 * one-key map from the library files found on disk. Writing changes that same plist in place of
 * the fallback, so entries found by the disk search are not carried into it.
 */
#include "platform/defaults/QV_IAppsDomain.h"

#include "platform/plist/QV_PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

QString QV_IAppsDomain::plistPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/com.apple.iApps.plist");
}

QStringList QV_IAppsDomain::usualLibraryPaths()
{
    QStringList paths;
    const QString music = QDir::homePath() + QStringLiteral("/Music/iTunes/");
    for (const char* name : {"iTunes Music Library.xml", "iTunes Library.xml"}) {
        const QFileInfo info(music + QString::fromUtf8(name));
        if (info.exists())
            paths.append(info.absoluteFilePath());
    }
    return paths;
}

namespace {
// Where a library usually lies when no domain file says otherwise.
QVariantList usualLibraryLocations()
{
    QVariantList urls;
    for (const QString& path : QV_IAppsDomain::usualLibraryPaths())
        urls.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    return urls;
}
} // namespace

QVariantMap QV_IAppsDomain::read()
{
    // A dictionary without the recent-databases key is still returned as it is, with no search of
    // the usual places.
    if (std::optional<QVariantMap> domain = QV_PropertyList::readDictionary(plistPath()))
        return *domain;
    const QVariantList urls = usualLibraryLocations();
    if (urls.isEmpty())
        return {};
    return {{QString::fromLatin1(QVITunesRecentDatabasesKey), urls}};
}

bool QV_IAppsDomain::setLibraryPath(const QString& libraryPath)
{
    QVariantMap domain = QV_PropertyList::readDictionary(plistPath()).value_or(QVariantMap());
    // Absolute and fully encoded like the fallback entries (a space becomes %20), because
    // removeAll below matches on the exact text.
    const QString url = QUrl::fromLocalFile(QFileInfo(libraryPath).absoluteFilePath()).toString(QUrl::FullyEncoded);
    QVariantList recent = domain.value(QString::fromLatin1(QVITunesRecentDatabasesKey)).toList();
    // Removing before prepending avoids duplicates: with [A, B], choosing B gives [B, A].
    recent.removeAll(QVariant(url));
    recent.prepend(url);
    domain.insert(QString::fromLatin1(QVITunesRecentDatabasesKey), recent);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(plistPath()).absolutePath()))
        return false;
    return QV_PropertyList::writeFile(domain, plistPath());
}
