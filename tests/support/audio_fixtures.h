#pragma once
// Writes short audio files for tests: sine tones of a given frequency, length, rate and channel
// count, encoded with libavcodec into the common formats, with optional tags and artwork.
#include <QByteArray>
#include <QString>

#include <vector>

namespace qvtest {

enum class AudioFileKind { Wav, Flac, Mp3, M4a, OggVorbis, Opus };

struct ToneFile {
    AudioFileKind kind = AudioFileKind::Wav;
    double seconds = 1.0;
    int sampleRate = 44100;  // Opus always encodes at 48,000 Hz; the tone is made at that rate
    int channels = 2;        // MP3 takes at most two
    // The frequency of each channel's tone; a channel without an entry takes the last one.
    std::vector<double> frequencies = {440.0};
    double amplitude = 0.5;  // peak, full scale 1.0
    double silentFrom = -1;  // if not negative: the tone stops at this second (silence after)
    int bitRate = 0;         // lossy formats: bits per second; 0 picks a sensible default
    int vbrQuality = -1;     // MP3 and Vorbis: a variable-rate quality (MP3 0 best .. 9) instead
    double noiseAmplitude = 0; // white noise added to every channel (the same noise every run)
    bool noiseInBursts = false; // the noise sounds only 0.4 s of every 5 s (sudden onsets)
    double noiseBurstAt = -1;   // if not negative: the noise sounds only 0.3 s from this second on
    QString title, artist, album;
    QByteArray artwork;      // PNG or JPEG bytes to embed (not for WAV)
    bool indexFirst = false; // M4A: the sample index before the data, so a cut file still opens
    bool bareStream = false; // a stream whose header gives no length: MP3 without a Xing/Info
                             // frame, or for M4a a raw ADTS stream (.aac)
};

// Writes `tone` to `path` (the suffix is not looked at). Returns an empty string on success, else a
// message saying what failed.
QString writeToneFile(const QString& path, const ToneFile& tone);
// A plain 440 Hz tone of `seconds` seconds at `path`: the same answer as writeToneFile.
QString writeTone(const QString& path, double seconds, AudioFileKind kind = AudioFileKind::Wav);

// The usual file-name suffix of a kind, with the dot: ".wav", ".flac", ".mp3", ".m4a", ".ogg", ".opus".
QString audioFileSuffix(AudioFileKind kind);

// A short name for test output: "wav", "flac", "mp3", "m4a", "vorbis", "opus".
const char* audioFileKindName(AudioFileKind kind);

// The frames `ffmpeg -i F -f f32le -ar 44100 -ac 2 -` writes for the file at `path`: what the
// ffmpeg tool makes of it, damaged or not.
qint64 ffmpegToolFrames(const QString& path);

// A small valid PNG picture (solid colour), for artwork.
QByteArray makeArtworkPng(int width = 16, int height = 16);

} // namespace qvtest
