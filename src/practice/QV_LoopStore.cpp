/*
 * Keeps songs' loops in memory by fingerprint and turns them into one dictionary for the kept file
 * and back. setup() fills the maps through read(); the setters change them and mark the file
 * changed, and the file object calls contents() for what it writes. What read() can't use as loops
 * stays in the maps, so a save gives it back.
 */
#include "practice/QV_LoopStore.h"

QV_LoopStore::QV_LoopStore(QObject* parent)
    : QObject(parent), _file(QString::fromLatin1(QVLoopsFileName), [this] { return contents(); })
{
}

void QV_LoopStore::setup(const QString& folder)
{
    _file.setFolder(folder);
    _songs.clear();
    _otherValues.clear();
    if (const std::optional<QVariant> value = _file.read())
        read(*value);
}

void QV_LoopStore::read(const QVariant& contents)
{
    if (contents.typeId() != QMetaType::QVariantMap) {
        _file.moveAside(); // no dictionary of songs: nothing here this program can use or keep
        return;
    }
    const QVariantMap songs = contents.toMap();
    for (auto it = songs.cbegin(); it != songs.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantList || it.key() == QLatin1String(QVHeardPartsKey)) {
            // The heard parts go here whatever their type, so their key can't be taken for a
            // song's fingerprint.
            _otherValues.insert(it.key(), it.value());
            continue;
        }
        SongLoops song;
        for (const QVariant& record : it.value().toList()) {
            if (std::optional<QV_SavedLoop> loop = QV_SavedLoop::fromRecord(record))
                song.loops.append(*loop);
            else
                song.unreadable.append(record);
        }
        // Names are given after the whole array is read, so that a default name can't repeat one
        // further on: an unnamed loop followed by "Loop 2" becomes "Loop 3".
        for (QV_SavedLoop& loop : song.loops)
            if (loop.name.isEmpty())
                loop.name = nextDefaultName(song.loops);
        _songs.insert(it.key(), song);
    }
}

QVariant QV_LoopStore::contents() const
{
    QVariantMap file = _otherValues;
    for (auto it = _songs.cbegin(); it != _songs.cend(); ++it) {
        QVariantList records;
        for (const QV_SavedLoop& loop : it->loops)
            records.append(loop.toRecord());
        records.append(it->unreadable);
        file.insert(it.key(), records);
    }
    return file;
}

QList<QV_SavedLoop> QV_LoopStore::loopsForFingerprint(const QString& fingerprint) const
{
    return _songs.value(fingerprint).loops;
}

void QV_LoopStore::setLoopsForFingerprint(const QList<QV_SavedLoop>& loops, const QString& fingerprint)
{
    if (fingerprint.isEmpty())
        return;
    SongLoops& song = _songs[fingerprint];
    song.loops = loops;
    for (QV_SavedLoop& loop : song.loops)
        if (loop.name.trimmed().isEmpty())
            loop.name = nextDefaultName(song.loops);
    // An empty list leaves the entry in place while it holds unreadable records, which the next
    // save would otherwise drop.
    if (song.loops.isEmpty() && song.unreadable.isEmpty())
        _songs.remove(fingerprint);
    _file.markChanged();
    emit loopsChanged(fingerprint);
}

QV_PartMode QV_LoopStore::heardPartForFingerprint(const QString& fingerprint) const
{
    const QVariant name = _otherValues.value(QString::fromLatin1(QVHeardPartsKey)).toMap().value(fingerprint);
    return QVHeardPart::fromFileName(name.toString()).value_or(QV_PartMode::off);
}

void QV_LoopStore::setHeardPartForFingerprint(QV_PartMode mode, const QString& fingerprint)
{
    const QString key = QString::fromLatin1(QVHeardPartsKey);
    if (fingerprint.isEmpty())
        return;
    QVariantMap parts = _otherValues.value(key).toMap(); // anything but a dictionary there is replaced
    const QVariant before = parts.value(fingerprint);
    if (mode == QV_PartMode::off)
        parts.remove(fingerprint);
    else
        parts.insert(fingerprint, QVHeardPart::fileName(mode));
    // An unchanged choice needs no save. A value under the key that is no dictionary goes on even
    // so, to be replaced or removed below.
    if (parts.value(fingerprint) == before && _otherValues.value(key).typeId() == QMetaType::QVariantMap)
        return;
    if (parts.isEmpty())
        _otherValues.remove(key);
    else
        _otherValues.insert(key, parts);
    _file.markChanged();
}

QString QV_LoopStore::nextDefaultName(const QList<QV_SavedLoop>& loops)
{
    auto taken = [&loops](const QString& name) {
        return std::any_of(loops.cbegin(), loops.cend(), [&name](const QV_SavedLoop& l) { return l.name == name; });
    };
    // The count starts from the named loops, leaving out those still without a name. With "Loop 1"
    // and "Loop 3" it starts at 3, finds that taken and gives "Loop 4"; the gap at 2 is not
    // filled.
    int number = 1;
    for (const QV_SavedLoop& loop : loops)
        number += loop.name.isEmpty() ? 0 : 1;
    while (taken(tr("Loop %1").arg(number)))
        ++number;
    return tr("Loop %1").arg(number);
}
