#include "platform/workspace/QV_NativePath.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <sys/stat.h>

QV_NativePath QV_NativePath::fromText(const QString& path)
{
    return QV_NativePath(QFile::encodeName(path));
}

QV_NativePath QV_NativePath::fromFileURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // FullyEncoded keeps the escapes of bytes that are not UTF-8 (QUrl never decodes those), so
    // decoding them here gives back the very bytes; the decoded forms would give U+FFFD.
    return QV_NativePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QV_NativePath QV_NativePath::fromStoredText(const QString& text)
{
    if (text.startsWith(QLatin1String("file:")))
        return fromFileURL(QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode));
    return fromText(text);
}

QString QV_NativePath::storedText() const
{
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = toUtf16(_bytes);
    if (!toUtf16.hasError())
        return text;
    return fileURL().toString(QUrl::FullyEncoded);
}

QV_NativePath QV_NativePath::withoutTrailingSlash() const
{
    QByteArray path = _bytes;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return QV_NativePath(std::move(path));
}

QV_NativePath QV_NativePath::cleaned() const
{
    // Latin-1 maps every byte to one character and back, so the text cleanup keeps the bytes.
    return QV_NativePath(QDir::cleanPath(QString::fromLatin1(_bytes)).toLatin1());
}

QV_NativePath QV_NativePath::parentPath() const
{
    const qsizetype slash = _bytes.lastIndexOf('/');
    return QV_NativePath(slash <= 0 ? QByteArray("/") : _bytes.left(slash));
}

QUrl QV_NativePath::fileURL() const
{
    if (_bytes.isEmpty())
        return {};
    // A name that is text gets the URL every other part of the program makes for it.
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = toUtf16(_bytes);
    if (!toUtf16.hasError())
        return QUrl::fromLocalFile(text);
    // Otherwise every byte but letters, digits, "-._~" and "/" is escaped, and QUrl keeps the
    // escapes of bytes that are not UTF-8 as they are.
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + _bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

QString QV_NativePath::displayText() const
{
    return QString::fromUtf8(_bytes);
}

QByteArray QV_NativePath::fileName() const
{
    const qsizetype slash = _bytes.lastIndexOf('/');
    return slash < 0 ? _bytes : _bytes.mid(slash + 1);
}

QV_NativePath QV_NativePath::childPath(const QByteArray& name) const
{
    if (_bytes.endsWith('/'))
        return QV_NativePath(_bytes + name);
    return QV_NativePath(_bytes + '/' + name);
}

bool QV_NativePath::exists() const
{
    struct stat info {};
    return !_bytes.isEmpty() && ::stat(_bytes.constData(), &info) == 0;
}

bool QV_NativePath::isFolder() const
{
    struct stat info {};
    return !_bytes.isEmpty() && ::stat(_bytes.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}
