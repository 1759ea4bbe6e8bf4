/*
 * Turns the settings map into a path, the path into a reading and the reading into user text. The
 * steps share no state beyond what is passed along, so read() may be given any path. The fields
 * read() fills are all that message() has to tell success, nothing found and unreadable apart.
 */
#include "library/QV_iTunesLibraryReading.h"

#include "library/QV_TrackListBuilder.h"
#include "platform/defaults/QV_IAppsDomain.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <QVariantList>

namespace {

// The path of the first recent database the domain names, or "" when it names none usable.
QString domainLibraryPath(const QVariantMap& domain)
{
    const QVariant recent = domain.value(QString::fromLatin1(QVITunesRecentDatabasesKey));
    if (recent.typeId() != QMetaType::QVariantList && recent.typeId() != QMetaType::QStringList)
        return QString();
    const QVariantList databases = recent.toList();
    // Only the first entry counts: a number followed by a good URL still gives "".
    if (databases.isEmpty() || databases.first().typeId() != QMetaType::QString)
        return QString();
    const QUrl url = QV_TrackListBuilder::urlForLocation(databases.first().toString());
    if (!url.isValid() || !url.isLocalFile())
        return QString();
    return url.toLocalFile();
}

} // namespace

QString QV_iTunesLibraryReading::libraryPath(const QVariantMap& iAppsDomain)
{
    const QString named = domainLibraryPath(iAppsDomain);
    // Anything at the named place is the library, readable or not; only a missing one falls back.
    if (!named.isEmpty() && QFileInfo::exists(named))
        return named;
    const QStringList usual = QV_IAppsDomain::usualLibraryPaths();
    return usual.isEmpty() ? QString() : usual.first();
}

QV_iTunesLibraryReading QV_iTunesLibraryReading::read(const QString& path)
{
    QV_iTunesLibraryReading reading;
    reading.path = path;
    // An empty path leaves library and problem empty too, which message() words as nothing found.
    if (!path.isEmpty())
        reading.library = QV_iTunesLibrary::readFile(path, &reading.problem);
    return reading;
}

QString QV_iTunesLibraryReading::message() const
{
    if (path.isEmpty() || (!library && problem.isEmpty()))
        return QCoreApplication::translate("QV_iTunesLibraryReading", "No iTunes library found.");
    if (library)
        return QString();
    // Both texts go in through one arg() call, so a "%2" inside the path stays as it is instead of
    // being replaced by the reason.
    return QCoreApplication::translate("QV_iTunesLibraryReading", "The iTunes library \u201c%1\u201d cannot be read: %2.")
        .arg(path, problem);
}
