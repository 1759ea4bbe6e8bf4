/*
 * Reaches the record's typed fields by key text and finds a song's row in a list. value() and
 * setValue() walk matching chains of comparisons, so a new key needs a branch in both, while
 * hasValue() follows from value(). An invalid QVariant stands for an absent field in both
 * directions.
 */
#include "library/record/QV_TrackRecord.h"

const QString QV_TrackRecord::placeholderInode = QStringLiteral("-1");

namespace {
template <typename T>
QVariant toVariant(const std::optional<T>& field)
{
    // A field set to "" or 0 still gives a valid QVariant, so hasValue() tells it from one never
    // set.
    return field ? QVariant::fromValue(*field) : QVariant();
}
} // namespace

QVariant QV_TrackRecord::value(const QString& key) const
{
    namespace K = QVTrackKey;
    if (key == K::fileURL) return toVariant(_fileURL);
    if (key == K::inode) return toVariant(_inode);
    if (key == K::title) return toVariant(_title);
    if (key == K::artist) return toVariant(_artist);
    if (key == K::album) return toVariant(_album);
    if (key == K::durationSeconds) return toVariant(_durationSeconds);
    if (key == K::order) return toVariant(_order);
    if (key == K::isPlaying) return toVariant(_isPlaying);
    if (key == K::hasSettings) return toVariant(_hasSettings);
    return {};
}

void QV_TrackRecord::setValue(const QString& key, const QVariant& v)
{
    namespace K = QVTrackKey;
    auto assign = [&v](auto& field) {
        using T = typename std::remove_reference_t<decltype(field)>::value_type;
        // A valid value that cannot be converted stores the type's default, not absence: "abc"
        // given for the order sets 0.
        if (v.isValid())
            field = v.value<T>();
        else
            field.reset();
    };
    if (key == K::fileURL) assign(_fileURL);
    else if (key == K::inode) assign(_inode);
    else if (key == K::title) assign(_title);
    else if (key == K::artist) assign(_artist);
    else if (key == K::album) assign(_album);
    else if (key == K::durationSeconds) assign(_durationSeconds);
    else if (key == K::order) assign(_order);
    else if (key == K::isPlaying) assign(_isPlaying);
    else if (key == K::hasSettings) assign(_hasSettings);
}

bool QV_TrackRecord::hasValue(const QString& key) const
{
    return value(key).isValid();
}

qsizetype qvRowOfSong(const QList<QV_Track>& rows, const QV_Track& song)
{
    if (!song)
        return -1;
    // Compares references, not fields: another record with equal values does not match here.
    if (const qsizetype same = rows.indexOf(song); same >= 0)
        return same;
    qsizetype sameFile = -1;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        // Each row is dereferenced, so rows must hold no empty reference. Two absent URLs count as
        // equal.
        if (rows[row]->fileURL() != song->fileURL())
            continue;
        if (rows[row]->order() == song->order())
            return row;
        // With the song at order 5 and its file in row 0 (order 2) and row 3 (order 5), row 0 is
        // remembered but row 3 returned; without row 3 the answer is 0.
        if (sameFile < 0)
            sameFile = row;
    }
    // A song without a file is known only by its place.
    return song->fileURL() ? sameFile : -1;
}
