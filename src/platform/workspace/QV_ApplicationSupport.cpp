/*
 * Finds the user's data folder through QStandardPaths and creates the program's folder in it on
 * request. programDirectoryPath only works out the path, while programDirectory has makeFolder
 * create it and turns a failure into an empty result, a logged warning and an optional reason. No
 * result is cached, so a later call looks at the disk again.
 */
#include "platform/workspace/QV_ApplicationSupport.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

QString QV_ApplicationSupport::userApplicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

namespace {
struct FolderFailure {
    QString path; // the folder that could not be made: the wanted one or one of its parents
    QString why;
    bool failed() const { return !why.isEmpty(); }
};

// Creates path and its missing parents.
FolderFailure makeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return {};
    // The path must be absolute, because it is rebuilt from "/": "/a/b" is tried as "/a", then
    // "/a/b".
    QString built;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        built += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(built);
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
            return {built, QString::fromLocal8Bit(std::strerror(errno))};
    }
    // mkdir also gives EEXIST for a plain file, so a file standing at the last component gets
    // through the loop and is caught only here.
    if (!QFileInfo(path).isDir())
        return {path, QStringLiteral("not a folder")};
    return {};
}
} // namespace

QString QV_ApplicationSupport::programDirectoryPath()
{
    const QString base = userApplicationSupportDirectory();
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        return {};
    return QDir::cleanPath(base + QStringLiteral("/Quaverly"));
}

QString QV_ApplicationSupport::programDirectory(QString* error)
{
    const QString folder = programDirectoryPath();
    if (folder.isEmpty()) {
        qWarning("Unable to access Application Support Directory");
        if (error)
            *error = QStringLiteral("no data folder is known");
        return {};
    }
    const FolderFailure failure = makeFolder(folder);
    if (failure.failed()) {
        qWarning("Unable to access Application Support Directory (%s: %s)", qUtf8Printable(failure.path),
                 qUtf8Printable(failure.why));
        // The folder is named in the reason only when a parent was what failed.
        if (error)
            *error = failure.path == folder ? failure.why : QStringLiteral("%1: %2").arg(failure.path, failure.why);
        return {};
    }
    return folder;
}
