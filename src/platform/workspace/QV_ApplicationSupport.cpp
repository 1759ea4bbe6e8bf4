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
// Creates path and its missing parents; an empty text on success, else why it failed.
QString makeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return {};
    QString built;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        built += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(built);
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
            return QStringLiteral("%1: %2").arg(built, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!QFileInfo(path).isDir())
        return QStringLiteral("%1: %2").arg(path, QStringLiteral("not a folder"));
    return {};
}
} // namespace

QString QV_ApplicationSupport::programDirectory()
{
    const QString base = userApplicationSupportDirectory();
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        qWarning("Unable to access Application Support Directory");
        return {};
    }
    const QString folder = QDir::cleanPath(base + QStringLiteral("/Quaverly"));
    const QString error = makeFolder(folder);
    if (!error.isEmpty()) {
        qWarning("Unable to access Application Support Directory (%s)", qUtf8Printable(error));
        return {};
    }
    return folder;
}
