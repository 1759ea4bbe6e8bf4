/*
 * Makes a folder refuse new files in one of three ways, and restore() undoes the one that was
 * used. A plain file can take the folder's place; otherwise the folder loses its write permission
 * or, for root, whom permission bits do not stop, is covered by a read-only bind mount of itself.
 */
#include "support/unwritable_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {

UnwritableFolder::UnwritableFolder(const QString& folder, Way way) : _folder(folder), _way(way)
{
    const QByteArray path = QFile::encodeName(folder);
    if (way == FileInItsPlace) {
        _made = QDir().rename(folder, aside()) && QFile(folder).open(QIODevice::WriteOnly);
    } else if (geteuid() != 0) {
        _made = chmod(path.constData(), 0555) == 0;
    } else if (mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0) {
        // Noted before the remount, so restore() unmounts the folder even if making it read-only
        // fails.
        _mounted = true;
        _made = mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    if (!_made)
        _why = std::strerror(errno);
}

QString UnwritableFolder::systemReason() const
{
    if (_way == FileInItsPlace)
        return QStringLiteral("Not a directory");
    return geteuid() == 0 ? QStringLiteral("Read-only file system") : QStringLiteral("Permission denied");
}

void UnwritableFolder::restore()
{
    const QByteArray path = QFile::encodeName(_folder);
    if (_mounted && umount(path.constData()) != 0)
        umount2(path.constData(), MNT_DETACH); // a file still open there: away once it is closed
    else if (_made && _way == ReadOnly)
        chmod(path.constData(), 0755);
    else if (_made && _way == FileInItsPlace)
        QFile::remove(_folder) && QDir().rename(aside(), _folder);
    // With both flags cleared, a second call changes nothing.
    _made = _mounted = false;
}

} // namespace qvtest
