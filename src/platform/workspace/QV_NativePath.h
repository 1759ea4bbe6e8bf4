#pragma once
// A file's path as the file system knows it: bytes, not text. Linux file names are any bytes
// but '/' and NUL, and names written by older systems (Latin-1 "caf\xe9.ogg") are not valid
// UTF-8, so a QString cannot carry them: Qt turns the bad bytes into U+FFFD and the file can no
// longer be opened by that name. Every file access goes through these bytes; text is made from
// them only for display.
//
// A file URL carries the same bytes (percent-encoded, which QUrl keeps as they are), so track
// records keep their "fileURL" and still name the file exactly.
#include <QByteArray>
#include <QString>
#include <QUrl>

class QV_NativePath {
public:
    QV_NativePath() = default;
    explicit QV_NativePath(QByteArray bytes) : _bytes(std::move(bytes)) {}
    // A path given as text (typed, stored in a settings file): its UTF-8 bytes.
    static QV_NativePath fromText(const QString& path);
    // The bytes a file URL's path stands for, percent-escapes decoded as bytes; empty for an
    // address that is not a local file.
    static QV_NativePath fromFileURL(const QUrl& url);

    // A path as stored in a settings file by storedText().
    static QV_NativePath fromStoredText(const QString& text);

    // A file URL naming exactly these bytes.
    QUrl fileURL() const;
    // The path as text for a settings file, given back by fromStoredText(): the path itself when
    // its bytes are UTF-8 (as every path was stored before, so those never change), else its file
    // URL, whose escapes keep the bytes ("file:///music/caf%E9"). A stored path begins with "/",
    // so the two forms never meet.
    QString storedText() const;
    // The path with no trailing "/" (the file-system root stays "/").
    QV_NativePath withoutTrailingSlash() const;
    // The path with "." and ".." and repeated "/" taken out, as bytes.
    QV_NativePath cleaned() const;
    // The folder above; "/" for a path directly under the root.
    QV_NativePath parentPath() const;
    bool isAbsolute() const { return _bytes.startsWith('/'); }
    // The path as text for the user: invalid bytes show as U+FFFD.
    QString displayText() const;
    // The last component (the file's own name), as bytes.
    QByteArray fileName() const;
    QV_NativePath childPath(const QByteArray& name) const;
    // Whether the path names something (a link is followed; a dangling one names nothing), and
    // whether that is a folder.
    bool exists() const;
    bool isFolder() const;

    const QByteArray& bytes() const { return _bytes; }
    const char* constData() const { return _bytes.constData(); }
    bool isEmpty() const { return _bytes.isEmpty(); }
    bool operator==(const QV_NativePath&) const = default;

private:
    QByteArray _bytes;
};
