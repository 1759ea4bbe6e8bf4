/*
 * Writes a value that its owner holds in memory to one property-list file. markChanged() sets the
 * dirty flag and starts a single-shot timer, which runs saveNow(); a failed write leaves the flag
 * set and starts the timer again. The value is asked for only when a write runs, so edits made
 * during the wait are in it.
 */
#include "practice/QV_KeptPlistFile.h"

#include "platform/plist/QV_PropertyList.h"
#include "platform/workspace/QV_WriteProblems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QV_KeptPlistFile::QV_KeptPlistFile(const QString& fileName, std::function<QVariant()> contents, QObject* parent)
    : QObject(parent), _fileName(fileName), _contents(std::move(contents))
{
    _timer.setSingleShot(true);
    _timer.setInterval(kSaveDelayMs);
    connect(&_timer, &QTimer::timeout, this, &QV_KeptPlistFile::saveNow);
}

QV_KeptPlistFile::~QV_KeptPlistFile() = default;

QString QV_KeptPlistFile::path() const
{
    return _folder.isEmpty() ? QString() : _folder + QLatin1Char('/') + _fileName;
}

std::optional<QVariant> QV_KeptPlistFile::read()
{
    const QString file = path();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return std::nullopt;
    std::optional<QVariant> value = QV_PropertyList::readFile(file);
    if (value)
        return value;
    if (QFileInfo(file).size() > 0) // an empty file holds nothing to keep
        moveAside();
    return std::nullopt;
}

void QV_KeptPlistFile::moveAside()
{
    const QString file = path();
    const QString aside = _folder + QLatin1Char('/') + QFileInfo(_fileName).completeBaseName()
                          + QStringLiteral(" (unreadable).") + QFileInfo(_fileName).suffix();
    // QFile::rename() does not replace an existing file, so an earlier copy is removed first and
    // only the latest is kept.
    QFile::remove(aside);
    if (QFile::rename(file, aside))
        qWarning("%s could not be read; it was kept as %s", qPrintable(file), qPrintable(aside));
}

void QV_KeptPlistFile::markChanged()
{
    _dirty = true;
    // A running timer is left alone, so steady editing cannot keep pushing the save back.
    if (!_timer.isActive())
        _timer.start();
}

bool QV_KeptPlistFile::saveNow()
{
    _timer.stop();
    if (!_dirty)
        return true;
    return saveAlways();
}

bool QV_KeptPlistFile::saveAlways()
{
    _timer.stop();
    _dirty = !write();
    if (_dirty)
        _timer.start(); // tried again at the same pace until the folder can be written
    return !_dirty;
}

bool QV_KeptPlistFile::write()
{
    const QString file = path();
    if (file.isEmpty())
        return true; // no program folder: nothing can be kept, and nothing is retried
    QString failure;
    if (QV_PropertyList::writeFile(_contents(), file, &failure)) {
        QV_WriteProblems::shared().clear(_fileName);
        return true;
    }
    // The error from writeFile() is reported only when a trial file can be made in the folder.
    QV_WriteProblems::shared().report(_fileName, _folder, qvWhyFolderIsNotWritable(_folder, failure));
    return false;
}
