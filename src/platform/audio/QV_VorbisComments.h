#pragma once
// The Vorbis comments of a FLAC, Ogg Vorbis or Opus file, read from the file itself. FFmpeg joins
// the values of a field given several times ("TITLE=Living Caves", "TITLE=Crossroads") with ";",
// which cannot be told from a ";" inside one value; the file's own comment block says which
// values there are.
#include "platform/workspace/QV_NativePath.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace QV_VorbisComments {

// Every value of each field, the field names upper-cased, the values in the file's order. Empty
// when the file holds no comment block where these formats keep it (a damaged or other file).
QHash<QString, QStringList> readFile(const QV_NativePath& path);

// The same from the bytes of a comment block (vendor, count, "NAME=value" entries).
QHash<QString, QStringList> parseCommentBlock(const QByteArray& block);

} // namespace QV_VorbisComments
