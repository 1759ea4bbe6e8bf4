#pragma once
// XML property lists <-> QVariant.
//
// Value mapping (both ways):
//   <dict>    <-> QVariantMap          <array>  <-> QVariantList
//   <string>  <-> QString              <integer><-> qlonglong (qulonglong above its range)
//   <real>    <-> double (float, double written as <real>)
//   <true/>/<false/> <-> bool          <date>   <-> QDateTime (UTC)
//   <data>    <-> QByteArray (base64 in the file)
// Writing accepts those types plus int/uint/qulonglong/float, QStringList, QUrl (as its text) and
// QVariantHash; any other value makes the write fail rather than silently dropping data.
//
// Files are written as the reference writer does (XML declaration, the plist DOCTYPE, one tab per
// level) and atomically through QSaveFile, so a failed write leaves the previous file whole.
// A file that is missing, cannot be parsed, is a binary property list or is empty reads as
// "nothing" (an invalid QVariant / std::nullopt), never as a partial value.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

class QV_PropertyList {
public:
    // The top-level value of the property list in path; std::nullopt when unreadable.
    static std::optional<QVariant> readFile(const QString& path);
    // The same from bytes in memory.
    static std::optional<QVariant> readData(const QByteArray& xml);

    // Typed shortcuts: nothing unless the top level is a dictionary / an array.
    static std::optional<QVariantMap> readDictionary(const QString& path);
    static std::optional<QVariantList> readArray(const QString& path);

    // The XML text of value; std::nullopt when value holds a type a property list cannot carry.
    static std::optional<QByteArray> toXml(const QVariant& value);
    // Writes value atomically to path (the folder must exist). False when nothing was written;
    // then *error (when given) says why, in the system's words ("Read-only file system").
    static bool writeFile(const QVariant& value, const QString& path, QString* error = nullptr);
};
