/*
 * Turns XML property-list text into a QVariant tree and such a tree back into text. Both read
 * entry points end in parseInPlace, where pugixml parses the bytes inside their own buffer and a
 * Reader walks the resulting nodes recursively, spreading large containers over the global thread
 * pool. A fault found at some depth travels up as an empty optional, so the caller gets a whole
 * value or nothing. Writing goes the other way: a Writer appends the complete body to one byte
 * array, toXml wraps it in the header and root element, and writeFile opens its QSaveFile only
 * once that text exists.
 */
#include "platform/plist/QV_PropertyList.h"

#include "platform/threads/QV_ParallelBlocks.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QThreadPool>
#include <QUrl>

#include <pugixml.hpp>

#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// ---- reading ---------------------------------------------------------------------------------

// Converts the parsed document to QVariant. Dictionary keys repeat endlessly in real files (every
// track carries the same two dozen), so each distinct key text is made into a QString once and
// shared from then on.
//
// A container with many children (a library's "Tracks" or "Playlists") has its children
// converted on the thread pool, in chunks, each chunk by a reader of its own; the results are
// put together in document order, so the value is the same as a serial read gives.
class Reader {
public:
    // Deeper nesting than any real file has is refused rather than risking the stack.
    static constexpr int maximumDepth = 512;
    // A container of 63 children is converted on the current thread; one of 64 may be split into
    // blocks.
    static constexpr size_t fanOutMinimum = 64;

    // A worker is given the depth of the container it helps with, so the nesting limit counts from
    // the root and not from the worker's own start.
    explicit Reader(bool mayFanOut, int depth = 0) : _mayFanOut(mayFanOut), _depth(depth) {}

    std::optional<QVariant> value(const pugi::xml_node& node)
    {
        // The depth counts scalars as well as containers. With the root value entering at 0, 512
        // nested levels pass and the next one is refused.
        if (_depth >= maximumDepth)
            return std::nullopt;
        ++_depth;
        std::optional<QVariant> v = convert(node);
        --_depth;
        return v;
    }

private:
    // Picks the conversion by element name; the first letter narrows the choice so that few names
    // are compared in full. A name that matches none gives nothing, which makes the whole read
    // fail.
    std::optional<QVariant> convert(const pugi::xml_node& node)
    {
        const char* name = node.name();
        switch (name[0]) {
        case 'd':
            if (!std::strcmp(name, "dict")) return dictionary(node);
            if (!std::strcmp(name, "date")) return date(node);
            if (!std::strcmp(name, "data")) return data(node);
            break;
        case 'a':
            if (!std::strcmp(name, "array")) return array(node);
            break;
        case 's':
            if (!std::strcmp(name, "string")) return QVariant(text(node));
            break;
        case 'i':
            if (!std::strcmp(name, "integer")) return integer(node);
            break;
        case 'r':
            if (!std::strcmp(name, "real")) return real(node);
            break;
        case 't':
            if (!std::strcmp(name, "true")) return QVariant(true);
            break;
        case 'f':
            if (!std::strcmp(name, "false")) return QVariant(false);
            break;
        }
        return std::nullopt;
    }

    // Steps over stray text between elements. At the end of the siblings it returns the null node,
    // which ends the loops that call it.
    static pugi::xml_node nextElement(pugi::xml_node n)
    {
        while (n && n.type() != pugi::node_element)
            n = n.next_sibling();
        return n;
    }

    // The view points into the parse buffer and is valid only as long as that buffer. An element
    // without text gives an empty view.
    static std::string_view rawText(const pugi::xml_node& node)
    {
        const char* s = node.child_value();
        return {s, std::strlen(s)};
    }

    static QString text(const pugi::xml_node& node)
    {
        const std::string_view s = rawText(node);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }

    // The first sight of a key text pays for the UTF-8 conversion; later ones copy a QString that
    // shares its data. Each reader has its own table, so workers need no lock here.
    const QString& key(const pugi::xml_node& node)
    {
        const std::string_view s = rawText(node);
        auto it = _keys.find(s);
        if (it == _keys.end())
            it = _keys.emplace(s, QString::fromUtf8(s.data(), qsizetype(s.size()))).first;
        return it->second;
    }

    // Gathers the key and value nodes as two parallel lists first, so that the values can go
    // through convertAll as one batch. The keys are turned into strings afterwards, on the calling
    // thread.
    std::optional<QVariant> dictionary(const pugi::xml_node& node)
    {
        std::vector<pugi::xml_node> keys;
        std::vector<pugi::xml_node> values;
        for (pugi::xml_node k = nextElement(node.first_child()); k; k = nextElement(k.next_sibling())) {
            if (std::strcmp(k.name(), "key") != 0)
                return std::nullopt;
            // The next element is taken as the value whatever its name. For two <key> elements in
            // a row the second becomes the value, and convert then refuses it. A last key with no
            // element after it fails just below.
            const pugi::xml_node v = nextElement(k.next_sibling());
            if (!v)
                return std::nullopt;
            keys.push_back(k);
            values.push_back(v);
            // Moves on to the value, so the loop's own step lands on the following key: for key a,
            // integer 1, key b, the loop visits a and then b.
            k = v;
        }
        std::optional<std::vector<QVariant>> converted = convertAll(values);
        if (!converted)
            return std::nullopt;
        QVariantMap map;
        // When a key occurs twice the later value replaces the earlier one, as QMap's insert does.
        for (size_t i = 0; i < keys.size(); ++i)
            map.insert(key(keys[i]), std::move((*converted)[i]));
        return QVariant(std::move(map));
    }

    std::optional<QVariant> array(const pugi::xml_node& node)
    {
        std::vector<pugi::xml_node> elements;
        for (pugi::xml_node e = nextElement(node.first_child()); e; e = nextElement(e.next_sibling()))
            elements.push_back(e);
        std::optional<std::vector<QVariant>> converted = convertAll(elements);
        if (!converted)
            return std::nullopt;
        QVariantList list;
        list.reserve(qsizetype(converted->size()));
        for (QVariant& v : *converted)
            list.append(std::move(v));
        return QVariant(std::move(list));
    }

    // The values of nodes, in order; nothing when any of them cannot be read.
    std::optional<std::vector<QVariant>> convertAll(const std::vector<pugi::xml_node>& nodes)
    {
        // Sized up front so that each index has its own slot. Blocks then write to separate
        // elements without a lock, and document order is kept whichever block ends first.
        std::vector<QVariant> results(nodes.size());
        // A small container stays serial here, yet its children still go through this same reader.
        // A root dictionary of a few keys can therefore have a long list below it that fans out.
        if (!_mayFanOut || nodes.size() < fanOutMinimum) {
            for (size_t i = 0; i < nodes.size(); ++i) {
                std::optional<QVariant> v = value(nodes[i]);
                if (!v)
                    return std::nullopt;
                results[i] = std::move(*v);
            }
            return results;
        }
        QThreadPool* pool = QThreadPool::globalInstance();
        const qsizetype threads = std::max(1, pool->maxThreadCount());
        const qsizetype count = qsizetype(nodes.size());
        // Rounds up to give at most four blocks per thread, which evens out children of unequal
        // size. With 1000 children and 8 threads this is (1000 + 31) / 32 = 32 children a block.
        const qsizetype blockSize = std::max<qsizetype>(1, (count + threads * 4 - 1) / (threads * 4));
        // Set by a block that meets an unreadable child; the others look at it before each child
        // and stop early. The slots they leave unfilled do not matter, since the results are then
        // dropped.
        std::atomic<bool> failed = false;
        const int depth = _depth;
        // The reading may itself run on a pool thread: the blocks never wait for a queued task.
        QV_ParallelBlocks::run(count, blockSize, pool, [&](qsizetype begin, qsizetype end) {
            // The worker may not fan out again, so containers inside a block are converted
            // serially on its thread. It starts at this container's depth, already counted by
            // value().
            Reader worker(false, depth);
            for (qsizetype i = begin; i < end && !failed.load(std::memory_order_relaxed); ++i) {
                std::optional<QVariant> v = worker.value(nodes[size_t(i)]);
                if (!v)
                    failed = true;
                else
                    results[size_t(i)] = std::move(*v);
            }
        });
        if (failed)
            return std::nullopt;
        return results;
    }

    static std::string_view trimmed(std::string_view s)
    {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
            s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
            s.remove_suffix(1);
        return s;
    }

    // Tries the signed type first and the unsigned one only when that fails, so
    // 9223372036854775807 gives a qlonglong and 9223372036854775808 a qulonglong. A number below
    // the signed range fails both, because the unsigned parse takes no minus sign. Empty text
    // fails too.
    static std::optional<QVariant> integer(const pugi::xml_node& node)
    {
        std::string_view s = trimmed(rawText(node));
        // std::from_chars does not accept a leading plus sign, so "+5" is parsed as "5".
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        qlonglong v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // The end must be reached as well: "12x" parses as 12 but stops before the x, and is
        // refused.
        if (ec == std::errc() && end == s.data() + s.size())
            return QVariant(v);
        qulonglong u = 0;
        auto [uend, uec] = std::from_chars(s.data(), s.data() + s.size(), u);
        if (uec == std::errc() && uend == s.data() + s.size())
            return QVariant(u);
        return std::nullopt;
    }

    static std::optional<QVariant> real(const pugi::xml_node& node)
    {
        std::string_view s = trimmed(rawText(node));
        // The signed spellings cover what realText writes for infinite values, so these survive a
        // write and a read.
        if (s == "+infinity" || s == "infinity" || s == "inf" || s == "+inf")
            return QVariant(std::numeric_limits<double>::infinity());
        if (s == "-infinity" || s == "-inf")
            return QVariant(-std::numeric_limits<double>::infinity());
        if (!s.empty() && s.front() == '+')
            s.remove_prefix(1);
        double v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || end != s.data() + s.size())
            return std::nullopt;
        return QVariant(v);
    }

    // The writer's own form, "2024-05-01T10:00:00Z", is read directly; anything else goes
    // through Qt's ISO 8601 parser.
    static std::optional<QVariant> date(const pugi::xml_node& node)
    {
        const std::string_view s = trimmed(rawText(node));
        // The separators are checked at their fixed places before the digits between them are
        // read. The length test comes first, since it keeps the indexes within the text.
        if (s.size() == 20 && s[4] == '-' && s[7] == '-' && s[10] == 'T' && s[13] == ':' && s[16] == ':' && s[19] == 'Z') {
            auto number = [&s](size_t at, size_t length) {
                int v = 0;
                auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + length, v);
                return (ec == std::errc() && end == s.data() + at + length) ? v : -1;
            };
            const QDate day(number(0, 4), number(5, 2), number(8, 2));
            const QTime time(number(11, 2), number(14, 2), number(17, 2));
            if (day.isValid() && time.isValid())
                return QVariant(QDateTime(day, time, Qt::UTC));
        }
        const QDateTime d = QDateTime::fromString(QString::fromUtf8(s.data(), qsizetype(s.size())), Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        // A time given with an offset is brought to UTC: 12:00:00+02:00 becomes 10:00:00.
        return QVariant(d.toUTC());
    }

    static std::optional<QVariant> data(const pugi::xml_node& node)
    {
        const std::string_view s = rawText(node);
        // fromRawData wraps the text without copying it, and the decoded bytes are a new array
        // that does not depend on the buffer. Qt's default decoding skips characters outside the
        // base64 alphabet, so line breaks and tabs in the text do no harm.
        return QVariant(QByteArray::fromBase64(QByteArray::fromRawData(s.data(), qsizetype(s.size()))));
    }

    // The keys are views into the parse buffer, so a reader must not outlive it.
    std::unordered_map<std::string_view, QString> _keys;
    bool _mayFanOut = false;
    int _depth = 0;
};

// The buffer must be writable and belong to the caller alone, because parsing overwrites it with
// decoded text and terminators. The returned value holds its own copies, so the buffer may go once
// this returns.
std::optional<QVariant> parseInPlace(char* bytes, size_t size)
{
    static constexpr char binaryMagic[] = "bplist";
    // Six bytes are compared, leaving out the literal's terminating zero; the size test keeps
    // shorter input from being read past its end.
    if (size == 0 || (size >= 6 && std::memcmp(bytes, binaryMagic, 6) == 0))
        return std::nullopt;
    pugi::xml_document doc;
    // Texts live in their element (no node of their own), which takes a third off the parsed
    // tree of a large library; a text of spaces only is still kept.
    const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol |
                             pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
    // The encoding is fixed as UTF-8, so one named in the XML declaration has no effect.
    if (!doc.load_buffer_inplace(bytes, size, options, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node plist = doc.document_element();
    if (std::strcmp(plist.name(), "plist") != 0)
        return std::nullopt;
    pugi::xml_node top = plist.first_child();
    while (top && top.type() != pugi::node_element)
        top = top.next_sibling();
    // A root element with no element inside counts as unreadable, not as an empty value.
    if (!top)
        return std::nullopt;
    Reader reader(true);
    return reader.value(top);
}

// ---- writing ---------------------------------------------------------------------------------

class Writer {
public:
    // Appends v as one element, indented by depth tabs. After false the output may end in the
    // middle of a container, so it must be thrown away.
    bool value(const QVariant& v, int depth)
    {
        switch (v.typeId()) {
        case QMetaType::QVariantMap: return dictionary(v.toMap(), depth);
        case QMetaType::QVariantHash: {
            const QVariantHash h = v.toHash();
            // Copying into a map sorts the keys, so equal hashes give the same text although a
            // hash has no fixed order.
            QVariantMap m;
            for (auto it = h.cbegin(); it != h.cend(); ++it)
                m.insert(it.key(), it.value());
            return dictionary(m, depth);
        }
        case QMetaType::QVariantList: return array(v.toList(), depth);
        case QMetaType::QStringList: {
            const QStringList strings = v.toStringList();
            return array(QVariantList(strings.begin(), strings.end()), depth);
        }
        case QMetaType::QString: return element("string", escaped(v.toString()), depth);
        // The text carries no mark of its origin, so a URL is read back as a QString.
        case QMetaType::QUrl: return element("string", escaped(v.toUrl().toString()), depth);
        case QMetaType::Bool: indent(depth); _out += v.toBool() ? "<true/>\n" : "<false/>\n"; return true;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong: return element("integer", QByteArray::number(v.toLongLong()), depth);
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong: return element("integer", QByteArray::number(v.toULongLong()), depth);
        // Kept apart from Double so that realText is instantiated for float and finds the shortest
        // text at that width.
        case QMetaType::Float: return element("real", realText(v.toFloat()), depth);
        case QMetaType::Double: return element("real", realText(v.toDouble()), depth);
        case QMetaType::QDateTime: {
            const QDateTime d = v.toDateTime();
            if (!d.isValid())
                return false;
            // Whole seconds in UTC: milliseconds are dropped, and a time in another zone is
            // converted first.
            return element("date", d.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toUtf8(), depth);
        }
        case QMetaType::QByteArray: return element("data", v.toByteArray().toBase64(), depth);
        // An invalid QVariant ends up here too, so one empty value inside a container makes the
        // whole write fail.
        default: return false;
        }
    }

    QByteArray take() { return std::move(_out); }

private:
    void indent(int depth) { _out.append(depth, '\t'); }

    // The body is appended as it stands, so text must have gone through escaped() before; digits,
    // dates and base64 contain no markup characters. It returns true so that value() can pass the
    // result straight on.
    bool element(const char* tag, const QByteArray& body, int depth)
    {
        indent(depth);
        _out += '<';
        _out += tag;
        _out += '>';
        _out += body;
        _out += "</";
        _out += tag;
        _out += ">\n";
        return true;
    }

    bool dictionary(const QVariantMap& map, int depth)
    {
        indent(depth);
        if (map.isEmpty()) {
            _out += "<dict/>\n";
            return true;
        }
        _out += "<dict>\n";
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            element("key", escaped(it.key()), depth + 1);
            if (!value(it.value(), depth + 1))
                return false;
        }
        indent(depth);
        _out += "</dict>\n";
        return true;
    }

    bool array(const QVariantList& list, int depth)
    {
        indent(depth);
        if (list.isEmpty()) {
            _out += "<array/>\n";
            return true;
        }
        _out += "<array>\n";
        for (const QVariant& e : list)
            if (!value(e, depth + 1))
                return false;
        indent(depth);
        _out += "</array>\n";
        return true;
    }

    // A carriage return is written as a character reference: a literal one would be read back
    // as a line feed, since XML readers normalise line ends.
    static QByteArray escaped(const QString& s)
    {
        // The markup characters are escaped before the carriage returns are replaced. In the other
        // order the ampersand of "&#13;" would itself be escaped, and the reader would give back
        // those five characters instead of a carriage return.
        QByteArray out = s.toHtmlEscaped().toUtf8();
        if (out.contains('\r'))
            out.replace("\r", "&#13;");
        return out;
    }

    // The shortest text that reads back as the same value of the value's own width, so a
    // 32-bit float such as 85.3 is written "85.3", not "85.30000305175781".
    template <typename T>
    static QByteArray realText(T v)
    {
        if (std::isnan(v))
            return "nan";
        if (std::isinf(v))
            return v > 0 ? "+infinity" : "-infinity";
        // Ample room: the shortest form of a double takes at most 24 characters. to_chars writes
        // no terminator, hence the explicit length below.
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        return QByteArray(buffer, end - buffer);
    }

    QByteArray _out;
};

} // namespace

std::optional<QVariant> QV_PropertyList::readData(const QByteArray& xml)
{
    QByteArray copy = xml;
    // The copy shares its bytes with the caller's array until it is detached; without a separate
    // buffer the parser would write into the caller's data.
    copy.detach();
    return parseInPlace(copy.data(), size_t(copy.size()));
}

std::optional<QVariant> QV_PropertyList::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so the error state has to be asked for
    // separately.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parseInPlace(bytes.data(), size_t(bytes.size()));
}

std::optional<QVariantMap> QV_PropertyList::readDictionary(const QString& path)
{
    std::optional<QVariant> v = readFile(path);
    // Tested before the conversion because toMap gives an empty map for a value of another type,
    // which would look like an empty dictionary.
    if (!v || v->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v->toMap();
}

std::optional<QVariantList> QV_PropertyList::readArray(const QString& path)
{
    std::optional<QVariant> v = readFile(path);
    if (!v || v->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v->toList();
}

std::optional<QByteArray> QV_PropertyList::toXml(const QVariant& value)
{
    Writer writer;
    // Depth 0 puts the top value at the left margin, level with the root element around it.
    if (!writer.value(value, 0))
        return std::nullopt;
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n";
    out += writer.take();
    out += "</plist>\n";
    return out;
}

bool QV_PropertyList::writeFile(const QVariant& value, const QString& path, QString* error)
{
    // The text is complete before the file is opened, so an unsupported value leaves the existing
    // file untouched.
    const std::optional<QByteArray> xml = toXml(value);
    if (!xml) {
        if (error)
            *error = QStringLiteral("a value a property list cannot hold");
        return false;
    }
    // Unbuffered, and every error checked before the commit: a buffered write that fails only
    // when flushed (a full disk, a size limit) would otherwise still replace the previous file
    // with a truncated one.
    QSaveFile file(path);
    // Takes the error text before cancelling, and returns false so that each failing step can
    // return its result directly.
    const auto failed = [&] {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed();
    // A short write counts as a failure: write() returns the number of bytes taken, or -1.
    if (file.write(*xml) != xml->size() || !file.flush() || file.error() != QFileDevice::NoError)
        return failed();
    // Only the commit puts the new file in place of the old one; when it fails, the reason is
    // reported in the same way as for the earlier steps.
    return file.commit() || failed();
}
