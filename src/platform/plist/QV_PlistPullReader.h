#pragma once
// A strict, streaming reader of XML property-list text: it walks the elements one at a time over
// bytes that stay where they are (the file read whole into one buffer), so a reader that keeps only a few values
// of a large file never builds the whole document.
//
// Strict means well-formed XML: every element closed by its own name, entities known to XML
// (the five named ones and character references), nothing after the root element but white
// space, comments and processing instructions. Any fault stops the walk with a message that
// names the line. The element names of property lists are not checked here: what a name means
// is the caller's business.
//
// Text is UTF-8 (a UTF-8 byte-order mark is allowed); other encodings are converted before.
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QV_PlistPullReader {
public:
    enum class Event {
        Open,  // an element starts: name(); isEmptyElement() for <name/>
        Close, // the element that holds the walk's current level has ended
        Failed // the text is not well-formed, or it ended early: error()
    };

    explicit QV_PlistPullReader(std::string_view xml);

    // Reads the prolog up to the root element's start tag: Open on the root, or Failed.
    Event openRoot();
    // The next element at the current level (Open), or the end of the element that holds it
    // (Close). Text between elements at this level is passed over.
    Event next();
    std::string_view name() const { return _name; }
    bool isEmptyElement() const { return _emptyElement; }

    // After Open: the element's text (entities decoded, CDATA taken as it stands, line ends
    // made "\n"), consumed with its end tag. Fails when the element holds other elements. The
    // view lives until the next call; it points into the input when nothing needed decoding.
    bool readText(std::string_view& text);
    // True when the last readText returned a view into the input itself.
    bool textIsInPlace() const { return _textInPlace; }
    // After Open: passes over the whole element, its children included.
    bool skipElement();
    // After the root's Close: only white space, comments and processing instructions may follow.
    bool finish();

    // Where the walk stands: an offset into the text, and the elements open around it. A reader
    // may carry on where another stands (resumeAt), so that parts of one text are walked by
    // several readers.
    size_t position() const { return size_t(_at - _begin); }
    const std::vector<std::string_view>& openElements() const { return _open; }
    void resumeAt(size_t offset, std::vector<std::string_view> open);
    // The offset of the next '<' from where the walk stands; the text's size when there is none.
    size_t nextMarkupPosition() const;

    bool failed() const { return !_error.isEmpty(); }
    // What went wrong and on which line, in plain words ("" before any fault).
    QString error() const { return _error; }

    // Guards the stack against pathological nesting; no real property list comes near it.
    static constexpr size_t maximumDepth = 4096;

private:
    bool fail(const char* what);
    bool failAt(const char* at, const char* what);
    bool skipMarkup();             // at '<' of a comment, PI, CDATA or DOCTYPE: passes over it
    bool readStartTag();           // at '<' of a start tag
    bool readEndTag();             // at "</": checks it closes the innermost open element
    bool appendCharacter(std::string& out); // at '&': decodes one reference into out
    bool appendCDATA(std::string& out);     // at "<![CDATA[": appends its content

    const char* _begin;
    const char* _at;
    const char* _end;
    std::vector<std::string_view> _open; // names of the elements open around _at
    std::string_view _name;
    bool _emptyElement = false;
    bool _textInPlace = false;
    std::string _decoded;
    QString _error;
};
