#pragma once
// An audio file opened only to learn that it is one and to read its own tags: the information
// dictionary of the folder scan ("title", "artist", "album", "approximate duration in seconds").
// Opening reads the container's header, not the audio; a file with no audio stream that FFmpeg
// can decode does not open. Only regular files are opened (QV_ContainerInput, as the decoder
// opens them), so a FIFO or a device never blocks. Safe to use from several threads at once (one
// probe per thread).
#include "platform/workspace/QV_NativePath.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct AVFormatContext;
class QV_ContainerInput;

class QV_AudioFileProbe {
public:
    // The opened file, or nothing when path is not a regular file holding decodable audio.
    static std::optional<QV_AudioFileProbe> open(const QString& path);
    // The same by the path's bytes: any file name, UTF-8 or not.
    static std::optional<QV_AudioFileProbe> open(const QV_NativePath& path);

    QV_AudioFileProbe(QV_AudioFileProbe&&) noexcept;
    QV_AudioFileProbe& operator=(QV_AudioFileProbe&&) noexcept;
    ~QV_AudioFileProbe();

    // Tags the file carries; null when absent or empty. A field given several times shows its
    // first value, except the artists, who are all named, joined with ", ".
    QString title() const { return tagValues("title").value(0); }
    QString artist() const;
    QString album() const { return tagValues("album").value(0); }
    // The container's estimate of the length; nothing when it has none.
    std::optional<double> approximateDurationSeconds() const;

    void close();

private:
    QV_AudioFileProbe(std::unique_ptr<QV_ContainerInput> input, int audioStream, const QV_NativePath& path);
    // The tag as FFmpeg gives it (several values joined with ";"), and its values one by one.
    QString tag(const char* key) const;
    QStringList tagValues(const char* key) const;

    std::unique_ptr<QV_ContainerInput> _input;
    AVFormatContext* _context = nullptr; // the input's
    int _audioStream = -1;
    int64_t _firstFramesBitRate = 0; // where the header states no length
    QV_NativePath _path;
    // The file's own comment block, read once when a tag may hold several values.
    mutable std::optional<QHash<QString, QStringList>> _comments;
};
