#include "library/QV_iTunesLibrary.h"

#include <QByteArray>
#include <QFile>

#include <pugixml.hpp>

#include <charconv>
#include <cstring>

namespace {

constexpr unsigned parseOptions = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_eol;

bool isElement(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element;
}

pugi::xml_node nextElement(pugi::xml_node node)
{
    do
        node = node.next_sibling();
    while (node && !isElement(node));
    return node;
}

pugi::xml_node firstElement(const pugi::xml_node& parent)
{
    pugi::xml_node node = parent.first_child();
    while (node && !isElement(node))
        node = node.next_sibling();
    return node;
}

bool named(const pugi::xml_node& node, const char* name)
{
    return std::strcmp(node.name(), name) == 0;
}

// Calls visit(keyText, valueNode) for every key/value pair of a <dict> element, in file order.
// A key without a value element after it ends the dictionary.
template <typename Visit>
void forEachPair(const pugi::xml_node& dict, Visit&& visit)
{
    for (pugi::xml_node key = firstElement(dict); key; key = nextElement(key)) {
        if (!named(key, "key"))
            continue; // a stray value: skip it and look for the next key
        const pugi::xml_node value = nextElement(key);
        if (!value)
            return;
        visit(key.child_value(), value);
        key = value;
    }
}

std::optional<qint64> parseInteger(const char* text, bool strict)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    const char* end = text + std::strlen(text);
    while (end > text && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
        --end;
    qint64 value = 0;
    const char* begin = text;
    if (!strict && begin < end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    // A "Tracks" key must be the decimal text of the ID exactly ("007" is not track 7).
    if (strict && (text != begin || end - begin != qsizetype(QByteArray::number(value).size())))
        return std::nullopt;
    return value;
}

QString stringValue(const pugi::xml_node& value)
{
    if (!named(value, "string"))
        return QString();
    const char* text = value.child_value();
    // Keep "" distinct from absent: a present, empty string is a non-null empty QString.
    return *text ? QString::fromUtf8(text) : QString(QLatin1String(""));
}

std::optional<qint64> integerValue(const pugi::xml_node& value)
{
    if (!named(value, "integer"))
        return std::nullopt;
    return parseInteger(value.child_value(), false);
}

std::optional<bool> boolValue(const pugi::xml_node& value)
{
    if (named(value, "true"))
        return true;
    if (named(value, "false"))
        return false;
    return std::nullopt;
}

QV_iTunesTrack readTrack(const pugi::xml_node& dict)
{
    QV_iTunesTrack track;
    forEachPair(dict, [&](const char* key, const pugi::xml_node& value) {
        if (!std::strcmp(key, "Location"))
            track.location = stringValue(value);
        else if (!std::strcmp(key, "Name"))
            track.name = stringValue(value);
        else if (!std::strcmp(key, "Artist"))
            track.artist = stringValue(value);
        else if (!std::strcmp(key, "Album"))
            track.album = stringValue(value);
        else if (!std::strcmp(key, "Total Time"))
            track.totalTime = integerValue(value);
    });
    track.location.squeeze();
    return track;
}

QV_PlaylistItemArray readPlaylistItems(const pugi::xml_node& array)
{
    QV_PlaylistItemArray items;
    if (!named(array, "array"))
        return items;
    for (pugi::xml_node item = firstElement(array); item; item = nextElement(item)) {
        qint64 trackID = noTrackID;
        if (named(item, "dict")) {
            forEachPair(item, [&](const char* key, const pugi::xml_node& value) {
                if (!std::strcmp(key, "Track ID"))
                    trackID = integerValue(value).value_or(noTrackID);
            });
        }
        items.push_back(trackID);
    }
    items.shrink_to_fit();
    return items;
}

std::shared_ptr<const QV_iTunesPlaylist> readPlaylist(const pugi::xml_node& dict)
{
    auto playlist = std::make_shared<QV_iTunesPlaylist>();
    forEachPair(dict, [&](const char* key, const pugi::xml_node& value) {
        if (!std::strcmp(key, "Name"))
            playlist->name = stringValue(value);
        else if (!std::strcmp(key, "Playlist Persistent ID"))
            playlist->persistentID = stringValue(value);
        else if (!std::strcmp(key, "Parent Persistent ID"))
            playlist->parentPersistentID = stringValue(value);
        else if (!std::strcmp(key, "Visible"))
            playlist->visible = boolValue(value);
        else if (!std::strcmp(key, "Distinguished Kind"))
            playlist->distinguishedKind = integerValue(value);
        else if (!std::strcmp(key, "Playlist Items"))
            playlist->items = readPlaylistItems(value);
    });
    return playlist;
}

} // namespace

class QV_iTunesLibraryParser {
public:
    static std::shared_ptr<const QV_iTunesLibrary> fromDocument(const pugi::xml_document& doc)
    {
        const pugi::xml_node plist = doc.child("plist");
        const pugi::xml_node top = plist ? firstElement(plist) : pugi::xml_node();
        if (!top || !named(top, "dict"))
            return nullptr;
        auto library = std::make_shared<QV_iTunesLibrary>();
        forEachPair(top, [&](const char* key, const pugi::xml_node& value) {
            if (!std::strcmp(key, "Tracks") && named(value, "dict"))
                readTracks(value, *library);
            else if (!std::strcmp(key, "Playlists") && named(value, "array"))
                readPlaylists(value, *library);
        });
        return library;
    }

private:
    static void readTracks(const pugi::xml_node& dict, QV_iTunesLibrary& library)
    {
        forEachPair(dict, [&](const char* key, const pugi::xml_node& value) {
            const std::optional<qint64> trackID = parseInteger(key, true);
            if (trackID && named(value, "dict"))
                library._tracks.insert(*trackID, readTrack(value));
        });
        library._tracks.squeeze();
    }

    static void readPlaylists(const pugi::xml_node& array, QV_iTunesLibrary& library)
    {
        for (pugi::xml_node dict = firstElement(array); dict; dict = nextElement(dict))
            if (named(dict, "dict"))
                library._playlists.push_back(readPlaylist(dict));
        library._playlists.shrink_to_fit();
    }
};

std::shared_ptr<const QV_iTunesLibrary> QV_iTunesLibrary::readFile(const QString& path)
{
    pugi::xml_document doc;
    const QByteArray native = QFile::encodeName(path);
    if (!doc.load_file(native.constData(), parseOptions, pugi::encoding_auto))
        return nullptr;
    return QV_iTunesLibraryParser::fromDocument(doc);
}

std::shared_ptr<const QV_iTunesLibrary> QV_iTunesLibrary::readData(const QByteArray& xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), parseOptions, pugi::encoding_auto))
        return nullptr;
    return QV_iTunesLibraryParser::fromDocument(doc);
}

const QV_iTunesTrack* QV_iTunesLibrary::trackForID(qint64 trackID) const
{
    const auto it = _tracks.constFind(trackID);
    return it == _tracks.constEnd() ? nullptr : &it.value();
}

namespace {
qint64 stringBytes(const QString& s)
{
    return s.isNull() ? 0 : qint64(s.capacity() + 1) * 2 + 16;
}
} // namespace

qint64 QV_iTunesLibrary::approximateBytes() const
{
    qint64 bytes = qint64(_tracks.capacity()) * qint64(sizeof(QV_iTunesTrack) + sizeof(qint64) + 8);
    for (const QV_iTunesTrack& t : _tracks)
        bytes += stringBytes(t.location) + stringBytes(t.name) + stringBytes(t.artist) + stringBytes(t.album);
    for (const auto& p : _playlists)
        bytes += qint64(sizeof(QV_iTunesPlaylist)) + qint64(p->items.capacity() * sizeof(qint64)) +
                 stringBytes(p->name) + stringBytes(p->persistentID) + stringBytes(p->parentPersistentID);
    return bytes;
}
