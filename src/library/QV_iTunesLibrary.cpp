#include "library/QV_iTunesLibrary.h"

#include "library/QV_iTunesBinaryLibraryParser.h"
#include "platform/plist/QV_FileContents.h"
#include "platform/plist/QV_PlistPullReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>
#include <string>
#include <string_view>

using Event = QV_PlistPullReader::Event;

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An integer's text, white space around it allowed. A "Tracks" key (strict) must be the decimal
// text of the ID exactly: "007" or "+7" is not track 7.
std::optional<qint64> parseInteger(std::string_view text, bool strict)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::string_view digits = text;
    if (!strict && !digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size())
        return std::nullopt;
    if (strict && digits.size() != size_t(QByteArray::number(value).size()))
        return std::nullopt;
    return value;
}

// The library's text as UTF-8 when it is written in another encoding the XML rules allow
// (UTF-16 either way round, with or without a byte-order mark, or a declared Latin-1); nothing
// when it is UTF-8 already.
std::optional<QByteArray> convertedToUtf8(std::string_view raw)
{
    const auto starts = [&](std::string_view prefix) { return raw.substr(0, prefix.size()) == prefix; };
    std::optional<QStringConverter::Encoding> encoding;
    if (starts("\xFF\xFE") || starts(std::string_view("<\0", 2)))
        encoding = QStringConverter::Utf16LE;
    else if (starts("\xFE\xFF") || starts(std::string_view("\0<", 2)))
        encoding = QStringConverter::Utf16BE;
    if (encoding) {
        QStringDecoder decoder(*encoding);
        const QString text = decoder(QByteArrayView(raw.data(), qsizetype(raw.size())));
        return text.toUtf8();
    }
    if (starts("<?xml")) {
        const std::string_view declaration = raw.substr(0, raw.find("?>"));
        const QByteArray lower = QByteArray(declaration.data(), qsizetype(declaration.size())).toLower();
        for (const char* latin1 : {"\"iso-8859-1\"", "'iso-8859-1'", "\"latin1\"", "'latin1'"})
            if (lower.contains("encoding") && lower.contains(latin1))
                return QString::fromLatin1(raw.data(), qsizetype(raw.size())).toUtf8();
    }
    return std::nullopt;
}

QString textToString(std::string_view text)
{
    // Keep "" distinct from absent: a present, empty string is a non-null empty QString.
    return text.empty() ? QString(QLatin1String("")) : QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// Walks the property list once, keeping the tracks' and playlists' keys the program reads and
// passing over everything else. Each step reads one element; a dictionary's value is the element
// that follows its key, whatever its type, so a value of the wrong type reads as absent.
class QV_iTunesLibraryParser {
public:
    QV_iTunesLibraryParser(std::string_view xml, QV_iTunesLibrary& library) : _text(xml), _xml(xml), _library(library) {}

    // Fills the library; false with problem() when the text is no readable property list.
    bool parse()
    {
        if (_xml.openRoot() != Event::Open)
            return refuse(QStringLiteral("it is not an XML property list: ") + _xml.error());
        if (_xml.name() != "plist")
            return refuse(QStringLiteral("it is not a property list (its first element is <%1>)")
                              .arg(QString::fromUtf8(_xml.name().data(), qsizetype(_xml.name().size()))));
        if (_xml.isEmptyElement())
            return refuse(QStringLiteral("its property list holds no dictionary"));
        Event event = _xml.next();
        if (event == Event::Failed)
            return refuseMalformed();
        if (event == Event::Close || _xml.name() != "dict")
            return refuse(QStringLiteral("its property list does not hold a dictionary at the top"));
        if (!readTop())
            return refuseMalformed();
        // Whatever follows the dictionary is passed over, but must be well-formed too.
        while ((event = _xml.next()) == Event::Open)
            if (!_xml.skipElement())
                return refuseMalformed();
        if (event == Event::Failed || !_xml.finish())
            return refuseMalformed();
        _library._tracks.squeeze();
        _library._playlists.shrink_to_fit();
        return true;
    }

    QString problem() const { return _problem; }

private:
    bool refuse(const QString& problem)
    {
        _problem = problem;
        return false;
    }

    bool refuseMalformed() { return refuse(_xml.error()); }

    bool isValue(std::string_view name) const { return _xml.name() == name; }

    static constexpr size_t noLimit = std::string_view::npos;
    enum class Walk { Ended, Failed, ReachedLimit, MissedLimit };

    // Calls visit(key) for every key of the dictionary just opened, with the key's value opened;
    // visit consumes the value. A stray value without a key is passed over; a key without a value
    // ends the dictionary.
    template <typename Visit>
    bool forEachPair(Visit&& visit)
    {
        return _xml.isEmptyElement() || walkPairs(visit, noLimit) == Walk::Ended;
    }

    // The walk of forEachPair from where the reader stands. With a limit it stops where the next
    // pair would start at that offset (ReachedLimit), and reports a walk that passes over it
    // (MissedLimit): the offset was not where a pair starts.
    template <typename Visit>
    Walk walkPairs(Visit&& visit, size_t limit)
    {
        std::string decodedKey;
        for (;;) {
            if (limit != noLimit) {
                const size_t next = _xml.nextMarkupPosition();
                if (next == limit)
                    return Walk::ReachedLimit;
                if (next > limit || _xml.position() > limit)
                    return Walk::MissedLimit;
            }
            Event event = _xml.next();
            if (event != Event::Open)
                return event == Event::Close ? Walk::Ended : Walk::Failed;
            if (!isValue("key")) {
                if (!_xml.skipElement())
                    return Walk::Failed;
                continue;
            }
            std::string_view key;
            if (!_xml.readText(key))
                return Walk::Failed;
            if (!_xml.textIsInPlace()) {
                // A decoded key lives in the reader's buffer, which its value reuses.
                decodedKey.assign(key);
                key = decodedKey;
            }
            event = _xml.next();
            if (event != Event::Open)
                return event == Event::Close ? Walk::Ended : Walk::Failed;
            if (!visit(key))
                return Walk::Failed;
        }
    }

    // Walks the array just opened, calling visit() with each element opened.
    template <typename Visit>
    bool forEachElement(Visit&& visit)
    {
        if (_xml.isEmptyElement())
            return true;
        for (;;) {
            const Event event = _xml.next();
            if (event != Event::Open)
                return event == Event::Close;
            if (!visit())
                return false;
        }
    }

    bool stringValue(QString& out, bool shared = false)
    {
        if (!isValue("string"))
            return _xml.skipElement();
        std::string_view text;
        if (!_xml.readText(text))
            return false;
        if (shared && _xml.textIsInPlace()) {
            // Artists and albums repeat across thousands of tracks: one shared QString each.
            QString& known = _sharedTexts[QByteArrayView(text.data(), qsizetype(text.size()))];
            if (known.isNull())
                known = textToString(text);
            out = known;
        } else {
            out = textToString(text);
        }
        return true;
    }

    // A playlist's name as text: a name stored as a number reads as that number, as written.
    bool nameValue(QString& out)
    {
        if (!isValue("integer") && !isValue("real"))
            return stringValue(out);
        std::string_view text;
        if (!_xml.readText(text))
            return false;
        out = textToString(text).trimmed();
        return true;
    }

    bool integerValue(std::optional<qint64>& out)
    {
        out.reset();
        if (!isValue("integer"))
            return _xml.skipElement();
        std::string_view text;
        if (!_xml.readText(text))
            return false;
        out = parseInteger(text, false);
        return true;
    }

    bool boolValue(std::optional<bool>& out)
    {
        out.reset();
        if (isValue("true"))
            out = true;
        else if (isValue("false"))
            out = false;
        return _xml.skipElement();
    }

    bool readTop()
    {
        return forEachPair([&](std::string_view key) {
            if (key == "Tracks" && isValue("dict"))
                return readTracks();
            if (key == "Playlists" && isValue("array"))
                return readPlaylists();
            return _xml.skipElement();
        });
    }

    // Reads one track's pair into the library, or, for a part read on a thread of its own, into
    // the part's list, which is put into the library in order afterwards.
    auto trackVisitor()
    {
        return [this](std::string_view key) {
            const std::optional<qint64> trackID = parseInteger(key, true);
            if (!trackID || !isValue("dict"))
                return _xml.skipElement();
            QV_iTunesTrack track;
            if (!readTrack(track))
                return false;
            if (_partTracks)
                _partTracks->emplace_back(*trackID, std::move(track));
            else
                _library._tracks.insert(*trackID, std::move(track));
            return true;
        };
    }

    bool readTracks()
    {
        if (_xml.isEmptyElement())
            return true;
        const size_t start = _xml.position();
        const std::vector<std::string_view> open = _xml.openElements();
        const std::vector<size_t> splits = trackSplits(start);
        if (!splits.empty()) {
            if (readTracksInParts(open, splits))
                return true;
            // The parts did not meet: read the tracks in one walk, which also finds any fault.
            _xml.resumeAt(start, open);
        }
        return forEachPair(trackVisitor());
    }

    // Where the tracks may be split between readers: the start of a track's key on a line of its
    // own at the tracks' indentation, as library writers lay them out. Only a guess: the parts
    // are checked to meet exactly where the next one starts.
    std::vector<size_t> trackSplits(size_t start) const
    {
        static constexpr size_t minimumPart = size_t(4) << 20;
        static constexpr std::string_view trackKeyLine = "\n\t\t<key>";
        const size_t size = _text.size() - start;
        const size_t parts = std::min<size_t>({8, std::max(1u, std::thread::hardware_concurrency()), size / minimumPart});
        std::vector<size_t> splits;
        for (size_t part = 1; part < parts; ++part) {
            const size_t found = _text.find(trackKeyLine, start + size * part / parts);
            if (found == std::string_view::npos)
                break;
            const size_t split = found + 3;
            if (split > (splits.empty() ? start : splits.back()))
                splits.push_back(split);
        }
        return splits;
    }

    // Reads the tracks in parts on threads of their own, this reader taking the first. True when
    // every part met the next exactly and the last ended the tracks' dictionary; the reader then
    // stands after it.
    bool readTracksInParts(const std::vector<std::string_view>& open, const std::vector<size_t>& splits)
    {
        struct Part {
            std::vector<std::pair<qint64, QV_iTunesTrack>> tracks;
            std::unique_ptr<QV_iTunesLibraryParser> parser;
            Walk walk = Walk::Failed;
        };
        std::vector<Part> parts(splits.size());
        const auto readPart = [&](size_t i) {
            Part& part = parts[i];
            part.parser = std::make_unique<QV_iTunesLibraryParser>(_text, _library);
            part.parser->_partTracks = &part.tracks;
            part.parser->_xml.resumeAt(splits[i], open);
            part.walk = part.parser->walkPairs(part.parser->trackVisitor(), i + 1 < splits.size() ? splits[i + 1] : noLimit);
        };
        std::vector<std::thread> threads;
        for (size_t i = 0; i < parts.size(); ++i) {
            try {
                threads.emplace_back(readPart, i);
            } catch (const std::system_error&) {
                readPart(i); // no thread to be had: read that part here
            }
        }
        const Walk first = walkPairs(trackVisitor(), splits.front());
        for (std::thread& thread : threads)
            thread.join();
        if (first != Walk::ReachedLimit)
            return false;
        for (size_t i = 0; i < parts.size(); ++i)
            if (parts[i].walk != (i + 1 < parts.size() ? Walk::ReachedLimit : Walk::Ended))
                return false;
        // Later parts win, as later keys do in one walk.
        qsizetype count = _library._tracks.size();
        for (const Part& part : parts)
            count += qsizetype(part.tracks.size());
        _library._tracks.reserve(count);
        for (Part& part : parts)
            for (auto& [trackID, track] : part.tracks)
                _library._tracks.insert(trackID, std::move(track));
        const QV_PlistPullReader& last = parts.back().parser->_xml;
        _xml.resumeAt(last.position(), last.openElements());
        return true;
    }

    bool readTrack(QV_iTunesTrack& track)
    {
        return forEachPair([&](std::string_view key) {
            if (key == "Location")
                return stringValue(track.location);
            if (key == "Name")
                return stringValue(track.name);
            if (key == "Artist")
                return stringValue(track.artist, true);
            if (key == "Album")
                return stringValue(track.album, true);
            if (key == "Total Time")
                return integerValue(track.totalTime);
            return _xml.skipElement();
        });
    }

    bool readPlaylists()
    {
        return forEachElement([&] {
            if (!isValue("dict"))
                return _xml.skipElement();
            auto playlist = std::make_shared<QV_iTunesPlaylist>();
            if (!readPlaylist(*playlist))
                return false;
            _library._playlists.push_back(std::move(playlist));
            return true;
        });
    }

    bool readPlaylist(QV_iTunesPlaylist& playlist)
    {
        return forEachPair([&](std::string_view key) {
            if (key == "Name")
                return nameValue(playlist.name);
            if (key == "Playlist Persistent ID")
                return stringValue(playlist.persistentID);
            if (key == "Parent Persistent ID")
                return stringValue(playlist.parentPersistentID);
            if (key == "Visible")
                return boolValue(playlist.visible);
            if (key == "Distinguished Kind")
                return integerValue(playlist.distinguishedKind);
            if (key == "Playlist Items")
                return readPlaylistItems(playlist.items);
            return _xml.skipElement();
        });
    }

    bool readPlaylistItems(QV_PlaylistItemArray& items)
    {
        items.clear();
        if (!isValue("array"))
            return _xml.skipElement();
        const bool read = forEachElement([&] {
            qint64 trackID = noTrackID;
            const bool itemRead = !isValue("dict") ? _xml.skipElement() : forEachPair([&](std::string_view key) {
                if (key != "Track ID")
                    return _xml.skipElement();
                std::optional<qint64> id;
                const bool valueRead = integerValue(id);
                trackID = id.value_or(noTrackID);
                return valueRead;
            });
            items.push_back(trackID);
            return itemRead;
        });
        items.shrink_to_fit();
        return read;
    }

    std::string_view _text;
    QV_PlistPullReader _xml;
    QV_iTunesLibrary& _library;
    std::vector<std::pair<qint64, QV_iTunesTrack>>* _partTracks = nullptr; // set for a part's reader
    QHash<QByteArrayView, QString> _sharedTexts; // views into the file, alive while it is read
    QString _problem;
};

namespace {

std::shared_ptr<const QV_iTunesLibrary> readText(std::string_view raw, QString* problem)
{
    const auto refuse = [&](const QString& why) -> std::shared_ptr<const QV_iTunesLibrary> {
        if (problem)
            *problem = why;
        return nullptr;
    };
    if (raw.empty())
        return refuse(QStringLiteral("it is empty"));
    if (raw.substr(0, 8) == "bplist00") {
        auto library = std::make_shared<QV_iTunesLibrary>();
        QString why;
        if (!QV_iTunesBinaryLibraryParser::parse(raw, *library, why))
            return refuse(why);
        return library;
    }
    if (raw.substr(0, 6) == "bplist")
        return refuse(QStringLiteral("it is a binary property list of a newer kind than Quaverly reads"));
    const std::optional<QByteArray> converted = convertedToUtf8(raw);
    const std::string_view text =
        converted ? std::string_view(converted->constData(), size_t(converted->size())) : raw;
    auto library = std::make_shared<QV_iTunesLibrary>();
    QV_iTunesLibraryParser parser(text, *library);
    if (!parser.parse())
        return refuse(parser.problem());
    return library;
}

} // namespace

std::shared_ptr<const QV_iTunesLibrary> QV_iTunesLibrary::readFile(const QString& path, QString* problem)
{
    const QV_FileContents file(path);
    if (!file.isOpen()) {
        if (problem)
            *problem = file.error();
        return nullptr;
    }
    return readText(file.bytes(), problem);
}

std::shared_ptr<const QV_iTunesLibrary> QV_iTunesLibrary::readData(const QByteArray& xml, QString* problem)
{
    return readText(std::string_view(xml.constData(), size_t(xml.size())), problem);
}

const QV_iTunesTrack* QV_iTunesLibrary::trackForID(qint64 trackID) const
{
    const auto it = _tracks.constFind(trackID);
    return it == _tracks.constEnd() ? nullptr : &it.value();
}
