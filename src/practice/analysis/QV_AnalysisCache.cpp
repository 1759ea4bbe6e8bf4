/*
 * Stores each song's analysis as compact JSON and checks it strictly on the way back. Writing runs
 * the analysis through toJson into a file that is replaced in one go; reading goes from the path
 * through a size check and the parser to fromJson, and content that fails on the way is handed to
 * setAside. Both directions clear _message first, so it describes the latest call alone. toJson
 * and fromJson must change together, and a change in layout or meaning needs a new kFormatVersion.
 */
#include "practice/analysis/QV_AnalysisCache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace {
// Raising this makes fromJson refuse files with the old number, so read moves them aside and those
// songs are analysed again.
constexpr int kFormatVersion = 1;
constexpr qint64 kLargestFile = 64 * 1024 * 1024; // far above any song's beats and onsets

QJsonArray toArray(const std::vector<double>& values)
{
    QJsonArray array;
    for (double v : values)
        array.append(v);
    return array;
}

// Times read back: numbers, finite, not negative, in order; false for anything else.
bool fromArray(const QJsonValue& value, std::vector<double>& out)
{
    // A missing entry is no array either, so a file without its beats or onsets is refused; an
    // empty array passes.
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    out.clear();
    out.reserve(size_t(array.size()));
    for (const QJsonValue& item : array) {
        if (!item.isDouble())
            return false;
        const double t = item.toDouble();
        // Equal neighbours pass (1.0, 1.0, 2.5), a step back (1.0, 0.9) does not. QVBeatSnapping
        // searches these lists by bisection, which needs them in order.
        if (!std::isfinite(t) || t < 0 || (!out.empty() && t < out.back()))
            return false;
        out.push_back(t);
    }
    return true;
}

QJsonObject toJson(const QV_SongAnalysis& a)
{
    QJsonObject tempo{{"found", a.tempoFound}, {"bpm", a.beatsPerMinute}, {"beats", toArray(a.beatSeconds)}};
    QJsonObject key{{"found", a.keyFound}, {"tonic", a.keyTonic}, {"minor", a.keyIsMinor}};
    QJsonObject tuning{{"found", a.tuningFound}, {"cents", a.tuningCents}};
    return {{"version", kFormatVersion}, {"tempo", tempo}, {"onsets", toArray(a.onsetSeconds)}, {"key", key}, {"tuning", tuning}};
}

// All or nothing: one bad value rejects the whole analysis.
std::optional<QV_SongAnalysis> fromJson(const QJsonObject& root)
{
    if (root.value("version").toInt(-1) != kFormatVersion)
        return std::nullopt;
    // A missing section reads as an empty object, whose "found" is false. So a file without a key
    // or tuning section still loads, as one where none was found.
    const QJsonObject tempo = root.value("tempo").toObject(), key = root.value("key").toObject(),
                      tuning = root.value("tuning").toObject();
    QV_SongAnalysis a;
    a.tempoFound = tempo.value("found").toBool();
    // The fallbacks here (-1, -1 and 1000) lie outside the ranges checked below, so a missing
    // number fails if its "found" is set and is ignored if not.
    a.beatsPerMinute = tempo.value("bpm").toDouble(-1);
    a.keyFound = key.value("found").toBool();
    a.keyTonic = key.value("tonic").toInt(-1);
    a.keyIsMinor = key.value("minor").toBool();
    a.tuningFound = tuning.value("found").toBool();
    a.tuningCents = tuning.value("cents").toDouble(1000);
    if (!fromArray(tempo.value("beats"), a.beatSeconds) || !fromArray(root.value("onsets"), a.onsetSeconds))
        return std::nullopt;
    if (a.tempoFound && !(a.beatsPerMinute >= 20 && a.beatsPerMinute <= 400))
        return std::nullopt;
    if (a.keyFound && (a.keyTonic < 0 || a.keyTonic > 11))
        return std::nullopt;
    // Both ends must pass, since tuningOf can return exactly 50 cents either way.
    if (a.tuningFound && !(std::fabs(a.tuningCents) <= 50))
        return std::nullopt;
    return a;
}
} // namespace

QV_AnalysisCache::QV_AnalysisCache(QString folder) : _folder(std::move(folder)) {}

QString QV_AnalysisCache::pathFor(const QString& songKey) const
{
    // A key that is a plain name (as fingerprints are) names the file; anything else is hashed,
    // so no key can reach outside the folder.
    static const QRegularExpression plain("^[A-Za-z0-9_-]{1,100}$");
    // "../x" has dots and a slash, so it becomes 40 hex digits; an empty key is hashed too.
    const QString name = plain.match(songKey).hasMatch()
                             ? songKey
                             : QString::fromLatin1(QCryptographicHash::hash(songKey.toUtf8(), QCryptographicHash::Sha1).toHex());
    return _folder + "/" + name + ".json";
}

void QV_AnalysisCache::setAside(const QString& path, const QString& why)
{
    // An older broken file keeps its place: the new one takes the next free number.
    QString aside = path + ".corrupt";
    // Gives x.json.corrupt first, then x.json.2.corrupt, x.json.3.corrupt and so on.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + "." + QString::number(n) + ".corrupt";
    QFile::rename(path, aside);
    _message = QCoreApplication::translate("QV_AnalysisCache", "The stored analysis of this song could not be read (%1); "
                                                               "it was moved to %2 and the song is analysed again.")
                   .arg(why, QDir::toNativeSeparators(aside));
}

std::optional<QV_SongAnalysis> QV_AnalysisCache::read(const QString& songKey)
{
    _message.clear();
    if (_folder.isEmpty())
        return std::nullopt;
    const QString path = pathFor(songKey);
    QFile file(path);
    // Not stored yet is the ordinary case, so it leaves the message empty.
    if (!file.exists())
        return std::nullopt;
    // A file that will not open stays where it is, since this says nothing about its content.
    if (!file.open(QIODevice::ReadOnly)) {
        _message = QCoreApplication::translate("QV_AnalysisCache", "The stored analysis %1 could not be opened: %2")
                       .arg(QDir::toNativeSeparators(path), file.errorString());
        return std::nullopt;
    }
    // Checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kLargestFile) {
        file.close();
        setAside(path, QCoreApplication::translate("QV_AnalysisCache", "it is far too large"));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Closed before setAside renames it, because Windows does not rename a file held open this
    // way.
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        setAside(path, error.error != QJsonParseError::NoError ? error.errorString()
                                                               : QCoreApplication::translate("QV_AnalysisCache", "not an object"));
        return std::nullopt;
    }
    std::optional<QV_SongAnalysis> analysis = fromJson(document.object());
    if (!analysis)
        setAside(path, QCoreApplication::translate("QV_AnalysisCache", "values missing or out of range"));
    return analysis;
}

bool QV_AnalysisCache::write(const QString& songKey, const QV_SongAnalysis& analysis)
{
    _message.clear();
    if (_folder.isEmpty())
        return false; // no folder to keep it in, and nothing to tell: the settings line says why
    if (!QDir().mkpath(_folder)) {
        _message = QCoreApplication::translate("QV_AnalysisCache", "The folder %1 could not be made.").arg(QDir::toNativeSeparators(_folder));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the real one only in commit; leaving early
    // by any failure keeps the previous analysis intact.
    QSaveFile file(pathFor(songKey));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(toJson(analysis)).toJson(QJsonDocument::Compact)) < 0
        || !file.commit()) {
        _message = QCoreApplication::translate("QV_AnalysisCache", "The analysis could not be written to %1: %2")
                       .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
        return false;
    }
    return true;
}
