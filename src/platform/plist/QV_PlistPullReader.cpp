/*
 * Walks XML text with one cursor, _at, and reports tags as they come instead of building a tree.
 * openRoot() comes first, then next() for each tag; right after an Open event, readText() or
 * skipElement() may consume that element through its end tag, and finish() checks what follows the
 * root. _open stacks the names of the open elements, which end tags must match. Names and
 * undecoded text are views into the given bytes, so those must outlive their use. The first
 * failure is kept and moves the cursor to the end.
 */
#include "platform/plist/QV_PlistPullReader.h"

#include <algorithm>
#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters that end an element's name in a tag.
struct NameEnds {
    bool table[256] = {};
    constexpr NameEnds()
    {
        for (unsigned char c : {' ', '\t', '\n', '\r', '/', '>', '<'})
            table[c] = true;
    }
};
constexpr NameEnds nameEnds;

bool endsName(char c)
{
    // Plain char may be signed; without the cast a byte of 0x80 or more could give a negative
    // index.
    return nameEnds.table[static_cast<unsigned char>(c)];
}

bool startsWith(const char* at, const char* end, std::string_view prefix)
{
    // The length is compared first, so memcmp cannot read past end.
    return size_t(end - at) >= prefix.size() && std::memcmp(at, prefix.data(), prefix.size()) == 0;
}

// The first occurrence of pattern in [at, end), or nullptr.
const char* find(const char* at, const char* end, std::string_view pattern)
{
    const std::string_view haystack(at, size_t(end - at));
    const size_t found = haystack.find(pattern);
    return found == std::string_view::npos ? nullptr : at + found;
}

const char* findChar(const char* at, const char* end, char c)
{
    return static_cast<const char*>(std::memchr(at, c, size_t(end - at)));
}

// Writes one to four bytes, six low bits in each byte after the first. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The code point of a character reference's digits ("x41" or "65"), or 0 when it names none
// that XML allows.
char32_t referencedCharacter(std::string_view digits)
{
    const bool hex = !digits.empty() && digits.front() == 'x';
    if (hex)
        digits.remove_prefix(1);
    // Eight hexadecimal digits fill exactly 32 bits, so the sum below cannot overflow. "x41" gives
    // 4 * 16 + 1 = 65.
    if (digits.empty() || digits.size() > 8)
        return 0;
    char32_t code = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        code = code * (hex ? 16 : 10) + char32_t(digit);
    }
    // Leaves out zero, most control characters and the surrogates D800 to DFFF. Zero can therefore
    // stand for failure in the result.
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    return allowed ? code : 0;
}

} // namespace

QV_PlistPullReader::QV_PlistPullReader(std::string_view xml)
    : _begin(xml.data()), _at(xml.data()), _end(xml.data() + xml.size())
{
}

// Continues from a byte offset, such as one from nextMarkupPosition(), with the elements that are
// open there, outermost first. End tags are compared with these views, so their text must stay
// alive. An offset past the end is clamped, and an earlier failure is forgotten.
void QV_PlistPullReader::resumeAt(size_t offset, std::vector<std::string_view> open)
{
    _at = _begin + std::min(offset, size_t(_end - _begin));
    _open = std::move(open);
    _emptyElement = false;
    _error.clear();
}

// Looks ahead without moving the cursor; with no further '<' the result is the length of the text.
size_t QV_PlistPullReader::nextMarkupPosition() const
{
    const char* tag = findChar(_at, _end, '<');
    return size_t((tag ? tag : _end) - _begin);
}

bool QV_PlistPullReader::fail(const char* what)
{
    return failAt(_at, what);
}

bool QV_PlistPullReader::failAt(const char* at, const char* what)
{
    if (_error.isEmpty()) {
        const qsizetype line = 1 + std::count(_begin, std::min(at, _end), '\n');
        _error = QStringLiteral("%1 (line %2)").arg(QString::fromUtf8(what)).arg(line);
    }
    _at = _end;
    return false;
}

QV_PlistPullReader::Event QV_PlistPullReader::openRoot()
{
    if (startsWith(_at, _end, "\xEF\xBB\xBF"))
        _at += 3;
    for (;;) {
        while (_at < _end && isSpace(*_at))
            ++_at;
        // The comma operator records the failure through fail(), then yields Event::Failed as the
        // return value.
        if (_at == _end)
            return fail("the text holds no element"), Event::Failed;
        if (*_at != '<')
            return fail("text stands before the first element"), Event::Failed;
        // CDATA also begins with "<!", and skipMarkup() would pass over it, so it must be refused
        // before that call.
        if (startsWith(_at, _end, "<?") || startsWith(_at, _end, "<!")) {
            if (startsWith(_at, _end, "<![CDATA["))
                return fail("text stands before the first element"), Event::Failed;
            if (!skipMarkup())
                return Event::Failed;
            continue;
        }
        return readStartTag() ? Event::Open : Event::Failed;
    }
}

// Text between tags is passed over without a check. An empty element such as <true/> gives Open
// with no Close after it, because it never enters _open.
QV_PlistPullReader::Event QV_PlistPullReader::next()
{
    if (failed())
        return Event::Failed;
    if (_open.empty())
        return fail("an element was asked for outside the root element"), Event::Failed;
    for (;;) {
        const char* tag = findChar(_at, _end, '<');
        if (!tag) {
            _at = _end;
            fail("it ends before its elements are closed");
            return Event::Failed;
        }
        _at = tag;
        // A '<' as the last byte gives '\0' here and goes to readStartTag(), which fails for want
        // of a name.
        const char second = _at + 1 < _end ? _at[1] : '\0';
        if (second == '/')
            return readEndTag() ? Event::Close : Event::Failed;
        if (second == '!' || second == '?') {
            if (!skipMarkup())
                return Event::Failed;
            continue;
        }
        return readStartTag() ? Event::Open : Event::Failed;
    }
}

bool QV_PlistPullReader::readStartTag()
{
    const char* nameStart = ++_at;
    while (_at < _end && !endsName(*_at))
        ++_at;
    if (_at == nameStart)
        return fail("a tag has no name");
    _name = std::string_view(nameStart, size_t(_at - nameStart));
    for (;;) {
        while (_at < _end && isSpace(*_at))
            ++_at;
        if (_at == _end)
            return fail("it ends inside a tag");
        if (*_at == '>') {
            ++_at;
            _emptyElement = false;
            // Checked before the push, so _open never grows past maximumDepth here. Empty elements
            // are not pushed and do not count.
            if (_open.size() >= maximumDepth)
                return fail("the elements are nested too deeply");
            _open.push_back(_name);
            return true;
        }
        if (*_at == '/') {
            if (!startsWith(_at, _end, "/>"))
                return fail("a tag is not closed");
            _at += 2;
            _emptyElement = true;
            return true;
        }
        // An attribute: name = "value" or 'value'. Its value is not needed, only checked.
        const char* attribute = _at;
        while (_at < _end && !isSpace(*_at) && *_at != '=' && *_at != '>' && *_at != '/')
            ++_at;
        if (_at == attribute)
            return fail("a tag is malformed");
        while (_at < _end && isSpace(*_at))
            ++_at;
        if (_at == _end || *_at != '=')
            return fail("an attribute has no value");
        ++_at;
        while (_at < _end && isSpace(*_at))
            ++_at;
        if (_at == _end || (*_at != '"' && *_at != '\''))
            return fail("an attribute's value is not quoted");
        // The value ends at the same kind of quote that opened it, so a '>' or the other quote
        // inside does not end the tag.
        const char* close = findChar(_at + 1, _end, *_at);
        if (!close)
            return fail("it ends inside a tag");
        if (findChar(_at + 1, close, '<'))
            return fail("an attribute's value holds '<'");
        _at = close + 1;
    }
}

// Expects the cursor on "</". On success it moves past the '>' and pops the innermost name.
bool QV_PlistPullReader::readEndTag()
{
    // The common case first: exactly "</name>" for the innermost open element.
    if (!_open.empty()) {
        const std::string_view open = _open.back();
        const char* name = _at + 2;
        // The strict comparison guarantees a byte after the name, so the '>' test stays in range.
        // For "key", "key>" must leave at least four bytes.
        if (size_t(_end - name) > open.size() && name[open.size()] == '>' &&
            std::memcmp(name, open.data(), open.size()) == 0) {
            _at = name + open.size() + 1;
            _open.pop_back();
            return true;
        }
    }
    // The slower path allows space before the '>', as in "</key >". The start is kept so that a
    // mismatch is reported on the line where the tag begins.
    const char* tagStart = _at;
    _at += 2;
    const char* nameStart = _at;
    while (_at < _end && !isSpace(*_at) && *_at != '>')
        ++_at;
    const std::string_view name(nameStart, size_t(_at - nameStart));
    while (_at < _end && isSpace(*_at))
        ++_at;
    if (_at == _end)
        return fail("it ends inside a tag");
    if (*_at != '>')
        return fail("an end tag is malformed");
    ++_at;
    if (_open.empty() || _open.back() != name)
        return failAt(tagStart, "an end tag does not match the element it closes");
    _open.pop_back();
    return true;
}

bool QV_PlistPullReader::skipMarkup()
{
    const char* start = _at;
    const char* close = nullptr;
    if (startsWith(_at, _end, "<!--")) {
        // The search starts after the opening "<!--", so its own dashes cannot serve as the end of
        // the comment.
        close = find(_at + 4, _end, "-->");
        if (close)
            close += 3;
    } else if (startsWith(_at, _end, "<?")) {
        close = find(_at + 2, _end, "?>");
        if (close)
            close += 2;
    } else if (startsWith(_at, _end, "<![CDATA[")) {
        close = find(_at + 9, _end, "]]>");
        if (close)
            close += 3;
    } else if (startsWith(_at, _end, "<!DOCTYPE")) {
        // A document type declaration, with an internal subset in brackets if it has one.
        char quote = 0;
        int brackets = 0;
        // A '>' ends the declaration only outside quotes and brackets. In <!DOCTYPE a [<!ENTITY b
        // "c>">]> the first is quoted, the second stands at bracket depth 1, and the third closes
        // it.
        for (const char* p = _at + 9; p < _end; ++p) {
            if (quote) {
                if (*p == quote)
                    quote = 0;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            } else if (*p == '[') {
                ++brackets;
            } else if (*p == ']') {
                --brackets;
            } else if (*p == '>' && brackets <= 0) {
                close = p + 1;
                break;
            }
        }
    } else {
        return fail("a tag is malformed");
    }
    if (!close) {
        _at = _end;
        // Reported at the opening, since the cursor is already at the end of the text.
        return failAt(start, "it ends inside a comment or declaration");
    }
    _at = close;
    return true;
}

// Call it right after Open, while _emptyElement still describes that element. It consumes the end
// tag too, so next() gives no Close for it. When _textInPlace is false the view points into
// _decoded, and the next decoded text overwrites it.
bool QV_PlistPullReader::readText(std::string_view& text)
{
    _textInPlace = true;
    if (failed())
        return false;
    if (_emptyElement) {
        text = std::string_view();
        return true;
    }
    // The common case: plain text straight up to the end tag.
    const char* start = _at;
    const char* tag = findChar(_at, _end, '<');
    if (!tag) {
        _at = _end;
        return fail("it ends before its elements are closed");
    }
    // An '&' needs decoding, a '\r' needs its line ending normalised, and a tag other than an end
    // tag may be a comment or CDATA with more text behind it. Any of these leads to the slower
    // path.
    if (!findChar(start, tag, '&') && !findChar(start, tag, '\r') && startsWith(tag, _end, "</")) {
        _at = tag;
        if (!readEndTag())
            return false;
        text = std::string_view(start, size_t(tag - start));
        return true;
    }
    _textInPlace = false;
    _decoded.clear();
    // Copies plain runs and handles the byte that stops each one. "a&lt;b" is gathered as "a", "<"
    // and "b", giving "a<b".
    for (;;) {
        const char* p = _at;
        while (p < _end && *p != '<' && *p != '&' && *p != '\r')
            ++p;
        _decoded.append(_at, size_t(p - _at));
        _at = p;
        if (_at == _end)
            return fail("it ends before its elements are closed");
        if (*_at == '&') {
            if (!appendCharacter(_decoded))
                return false;
        } else if (*_at == '\r') {
            // XML reads both "\r\n" and a lone '\r' as one '\n', so a following '\n' is swallowed.
            _decoded += '\n';
            ++_at;
            if (_at < _end && *_at == '\n')
                ++_at;
        } else if (startsWith(_at, _end, "</")) {
            if (!readEndTag())
                return false;
            text = _decoded;
            return true;
        } else if (startsWith(_at, _end, "<![CDATA[")) {
            if (!appendCDATA(_decoded))
                return false;
        } else if (startsWith(_at, _end, "<!--") || startsWith(_at, _end, "<?")) {
            if (!skipMarkup())
                return false;
        } else {
            return fail("an element stands where only text may");
        }
    }
}

bool QV_PlistPullReader::appendCharacter(std::string& out)
{
    // The window of 12 bytes, '&' included, leaves room for ten between '&' and ';'. That fits
    // '#', 'x' and the eight digits referencedCharacter() accepts, and keeps a stray '&' from
    // searching the whole text.
    const char* semicolon = findChar(_at, std::min(_end, _at + 12), ';');
    if (!semicolon)
        return fail("an '&' starts no entity");
    const std::string_view entity(_at + 1, size_t(semicolon - _at - 1));
    if (entity == "amp")
        out += '&';
    else if (entity == "lt")
        out += '<';
    else if (entity == "gt")
        out += '>';
    else if (entity == "quot")
        out += '"';
    else if (entity == "apos")
        out += '\'';
    else if (!entity.empty() && entity.front() == '#') {
        const char32_t code = referencedCharacter(entity.substr(1));
        if (!code)
            return fail("a character reference names no character");
        appendUtf8(out, code);
    } else {
        return fail("an entity is not one XML knows");
    }
    _at = semicolon + 1;
    return true;
}

bool QV_PlistPullReader::appendCDATA(std::string& out)
{
    const char* start = _at + 9;
    const char* close = find(start, _end, "]]>");
    if (!close)
        return fail("it ends inside a CDATA section");
    // Entities stay as written in CDATA. A '\r' before '\n' is dropped because the next step
    // copies the '\n'; a lone one becomes '\n'. Testing for close first keeps the look ahead
    // inside the section.
    for (const char* p = start; p < close; ++p) {
        if (*p != '\r')
            out += *p;
        else if (p + 1 == close || p[1] != '\n')
            out += '\n';
    }
    _at = close + 3;
    return true;
}

bool QV_PlistPullReader::skipElement()
{
    if (failed())
        return false;
    // An empty element has no end tag, so the cursor is already past it.
    if (_emptyElement)
        return true;
    // The element itself is counted here. At depth 3 a child raises the stack to 4 and its end tag
    // restores 3; only the element's own end tag brings 2 and stops the loop.
    const size_t depth = _open.size();
    for (;;) {
        const char* tag = findChar(_at, _end, '<');
        if (!tag) {
            _at = _end;
            return fail("it ends before its elements are closed");
        }
        _at = tag;
        const char second = _at + 1 < _end ? _at[1] : '\0';
        if (second == '/') {
            if (!readEndTag())
                return false;
            if (_open.size() < depth)
                return true;
        } else if (second == '!' || second == '?') {
            if (!skipMarkup())
                return false;
        } else if (!readStartTag()) {
            return false;
        }
    }
}

bool QV_PlistPullReader::finish()
{
    if (failed())
        return false;
    if (!_open.empty())
        return fail("the elements are not all closed");
    for (;;) {
        while (_at < _end && isSpace(*_at))
            ++_at;
        if (_at == _end)
            return true;
        // After the root only space, comments and processing instructions may stand; a second
        // element, text or a DOCTYPE fails.
        if (startsWith(_at, _end, "<!--") || startsWith(_at, _end, "<?")) {
            if (!skipMarkup())
                return false;
            continue;
        }
        return fail("something follows the root element");
    }
}
