/*
 * Turns a binary property list into the library's tracks and playlists. The whole file is first
 * decoded into a tree of nodes, which one pointer owns until parsing ends; the walk over it copies
 * out the wanted values, so nothing in the library refers to the tree. Small helpers check a
 * node's type before reading it, and a value of the wrong type counts as absent. Tracks and
 * playlists may come in either order, since playlist items keep only track IDs.
 */
#include "library/QV_iTunesBinaryLibraryParser.h"

#include "library/QV_iTunesLibrary.h"

#include <QByteArray>
#include <QSet>

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Freeing the root frees its whole tree, so nodes reached from it are borrowed and must never be
// freed on their own.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPointer = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// Calls visit(key, value) for every pair of a dictionary node.
template <typename Visit>
void forEachPair(plist_t dict, Visit&& visit)
{
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dict, &iterator);
    if (!iterator)
        return;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, iterator, &key, &value);
        // The iterator has no separate end test: a null key means the pairs have run out.
        if (!key)
            break;
        if (value)
            visit(std::string_view(key), value);
        // The key is a copy made for this step, so visit may use its view only during the call.
        std::free(key);
    }
    std::free(iterator);
}

template <typename Visit>
void forEachElement(plist_t array, Visit&& visit)
{
    const uint32_t count = plist_array_get_size(array);
    for (uint32_t i = 0; i < count; ++i)
        if (plist_t element = plist_array_get_item(array, i))
            visit(element);
}

bool isType(plist_t node, plist_type type)
{
    return plist_get_node_type(node) == type;
}

// A text value, or null when the value is of another type; "" stays distinct from absent.
QString stringValue(plist_t node)
{
    if (!isType(node, PLIST_STRING))
        return QString();
    // libplist hands out a copy of the text, which has to be freed here once it is converted.
    char* text = nullptr;
    plist_get_string_val(node, &text);
    QString value = text && *text ? QString::fromUtf8(text) : QString(QLatin1String(""));
    std::free(text);
    return value;
}

// libplist keeps every integer as 64 bits without sign; the file's negative numbers come back
// as their two's complement.
std::optional<qint64> integerValue(plist_t node)
{
    if (!isType(node, PLIST_UINT))
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // The cast restores the sign: 18446744073709551615 becomes -1.
    return qint64(value);
}

std::optional<bool> boolValue(plist_t node)
{
    if (!isType(node, PLIST_BOOLEAN))
        return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

// A "Tracks" key is the decimal text of its ID exactly.
std::optional<qint64> trackIDForKey(std::string_view key)
{
    bool ok = false;
    const QByteArray text(key.data(), qsizetype(key.size()));
    const qint64 id = text.toLongLong(&ok);
    // Writing the number back and comparing rejects other spellings: "007" parses as 7, whose text
    // is "7", so it is no ID.
    if (!ok || QByteArray::number(id) != text)
        return std::nullopt;
    return id;
}

} // namespace

bool QV_iTunesBinaryLibraryParser::parse(std::string_view bytes, QV_iTunesLibrary& library, QString& problem)
{
    // libplist takes the length as 32 bits; without this test a larger size would be cut by the
    // cast below and only part of the file read.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        problem = QStringLiteral("it is a binary property list too large to read");
        return false;
    }
    plist_t parsed = nullptr;
    plist_from_bin(bytes.data(), uint32_t(bytes.size()), &parsed);
    // Ownership is taken before any check, so every return below frees the tree. Both refusals
    // also come before the first write to library, which a failed parse therefore leaves as it
    // was.
    const PlistPointer root(parsed);
    if (!root) {
        problem = QStringLiteral("it is a damaged binary property list");
        return false;
    }
    if (!isType(root.get(), PLIST_DICT)) {
        problem = QStringLiteral("its property list does not hold a dictionary at the top");
        return false;
    }
    QSet<QString> sharedTexts; // artists and albums, one QString each
    // insert gives back the entry already in the set when an equal text is there, so repeated
    // names share one buffer. A null text must stay out: QString treats null and "" as equal, and
    // the set would then return one for the other, losing the difference between absent and empty.
    const auto shared = [&](const QString& text) { return text.isNull() ? text : *sharedTexts.insert(text); };

    forEachPair(root.get(), [&](std::string_view key, plist_t value) {
        if (key == "Tracks" && isType(value, PLIST_DICT)) {
            forEachPair(value, [&](std::string_view trackKey, plist_t dict) {
                const std::optional<qint64> id = trackIDForKey(trackKey);
                // One bad entry is passed over by itself; the tracks after it are still read.
                if (!id || !isType(dict, PLIST_DICT))
                    return;
                QV_iTunesTrack track;
                forEachPair(dict, [&](std::string_view field, plist_t v) {
                    if (field == "Location")
                        track.location = stringValue(v);
                    else if (field == "Name")
                        track.name = stringValue(v);
                    else if (field == "Artist")
                        track.artist = shared(stringValue(v));
                    else if (field == "Album")
                        track.album = shared(stringValue(v));
                    else if (field == "Total Time")
                        track.totalTime = integerValue(v);
                });
                library._tracks.insert(*id, std::move(track));
            });
        } else if (key == "Playlists" && isType(value, PLIST_ARRAY)) {
            forEachElement(value, [&](plist_t dict) {
                if (!isType(dict, PLIST_DICT))
                    return;
                auto playlist = std::make_shared<QV_iTunesPlaylist>();
                forEachPair(dict, [&](std::string_view field, plist_t v) {
                    if (field == "Name")
                        playlist->name = stringValue(v);
                    else if (field == "Playlist Persistent ID")
                        playlist->persistentID = stringValue(v);
                    else if (field == "Parent Persistent ID")
                        playlist->parentPersistentID = stringValue(v);
                    else if (field == "Visible")
                        playlist->visible = boolValue(v);
                    else if (field == "Distinguished Kind")
                        playlist->distinguishedKind = integerValue(v);
                    else if (field == "Playlist Items" && isType(v, PLIST_ARRAY))
                        forEachElement(v, [&](plist_t item) {
                            // Every element adds an entry, even one without a usable ID, because
                            // an item's index gives its place in the list. Items with IDs 5, none
                            // and 9 are stored as 5, noTrackID, 9, so the last is still third.
                            qint64 trackID = noTrackID;
                            if (isType(item, PLIST_DICT))
                                if (plist_t id = plist_dict_get_item(item, "Track ID"))
                                    trackID = integerValue(id).value_or(noTrackID);
                            playlist->items.push_back(trackID);
                        });
                });
                playlist->items.shrink_to_fit();
                library._playlists.push_back(std::move(playlist));
            });
        }
    });
    // The containers grew step by step while reading; their spare room is given back now that
    // nothing more is added.
    library._tracks.squeeze();
    library._playlists.shrink_to_fit();
    return true;
}
