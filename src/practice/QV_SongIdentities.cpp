/*
 * Keeps the fingerprint-to-inode map in memory, fills it from the file in setup() and marks the
 * file changed when an entry really changes.
 */
#include "practice/QV_SongIdentities.h"

#include <QVariantMap>

// The lambda reads _inodes at the time it is called, not a copy made here. _inodes is declared
// before _file, so it is destroyed after it.
QV_SongIdentities::QV_SongIdentities(QObject* parent)
    : QObject(parent), _file(QString::fromLatin1(QVSongIdentitiesFileName), [this] {
          QVariantMap map;
          for (auto it = _inodes.cbegin(); it != _inodes.cend(); ++it)
              map.insert(it.key(), it.value());
          return QVariant(map);
      })
{
}

void QV_SongIdentities::setup(const QString& folder)
{
    _file.setFolder(folder);
    _inodes.clear();
    const QVariantMap map = _file.read().value_or(QVariant()).toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!it.key().isEmpty() && it.value().typeId() == QMetaType::QString && !it.value().toString().isEmpty())
            _inodes.insert(it.key(), it.value().toString());
}

void QV_SongIdentities::setInodeForFingerprint(const QString& inode, const QString& fingerprint)
{
    // Repeating a known pair stops here and doesn't mark the file changed.
    if (fingerprint.isEmpty() || inode.isEmpty() || _inodes.value(fingerprint) == inode)
        return;
    _inodes.insert(fingerprint, inode);
    _file.markChanged();
}
