#include "platform/defaults/QV_UserDefaults.h"

#include "platform/defaults/QV_IAppsDomain.h"
#include "platform/workspace/QV_WriteProblems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

namespace {

const QString kWriteProblemsName = QStringLiteral("user defaults");

// QSettings says only that it could not write; a trial in the file's folder says why.
QString whyNotWritable(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    QDir().mkpath(folder);
    return qvWhyFolderIsNotWritable(folder, QStringLiteral("the file could not be written"));
}

} // namespace

QV_UserDefaults& QV_UserDefaults::standardUserDefaults()
{
    static QV_UserDefaults defaults;
    return defaults;
}

QString QV_UserDefaults::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Quaverly/Quaverly.conf");
}

QSettings& QV_UserDefaults::settings()
{
    const QString path = filePath();
    if (!_settings || path != _path) {
        _settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        _path = path;
    }
    return *_settings;
}

QVariant QV_UserDefaults::objectForKey(const QString& key)
{
    return settings().value(key);
}

void QV_UserDefaults::setObjectForKey(const QVariant& value, const QString& key)
{
    settings().setValue(key, value);
    write();
}

void QV_UserDefaults::removeObjectForKey(const QString& key)
{
    settings().remove(key);
    write();
}

// QSettings keeps what it could not write and writes it with the next sync.
void QV_UserDefaults::write()
{
    settings();
    if (_settings->status() == QSettings::AccessError) {
        // Once a QSettings has failed it reports the failure for good; a second one on the same
        // file shares the unsaved values (the first still holds them while it is made) and
        // reports this attempt alone.
        std::unique_ptr<QSettings> failed = std::exchange(_settings, std::make_unique<QSettings>(_path, QSettings::IniFormat));
    }
    QSettings& s = *_settings;
    s.sync();
    if (s.status() != QSettings::AccessError) {
        if (_retryTimer)
            _retryTimer->stop();
        QV_WriteProblems::shared().clear(kWriteProblemsName);
        return;
    }
    QV_WriteProblems::shared().report(kWriteProblemsName, QFileInfo(_path).path(), whyNotWritable(_path));
    if (!QCoreApplication::instance())
        return;
    if (!_retryTimer) {
        _retryTimer = std::make_unique<QTimer>();
        _retryTimer->setSingleShot(true);
        _retryTimer->setInterval(retryDelayMs);
        QObject::connect(_retryTimer.get(), &QTimer::timeout, [this] { write(); });
    }
    _retryTimer->start();
}

qlonglong QV_UserDefaults::integerForKey(const QString& key)
{
    const QVariant v = objectForKey(key);
    bool ok = false;
    const qlonglong i = v.toLongLong(&ok);
    if (ok)
        return i;
    // A real number stored under an integer key reads as its whole part, as the platform does.
    const double d = v.toDouble(&ok);
    return ok ? qlonglong(d) : 0;
}

void QV_UserDefaults::setIntegerForKey(qlonglong value, const QString& key)
{
    setObjectForKey(value, key);
}

bool QV_UserDefaults::boolForKey(const QString& key)
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("yes"))
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0.0;
    }
    return v.toBool();
}

void QV_UserDefaults::setBoolForKey(bool value, const QString& key)
{
    setObjectForKey(value, key);
}

float QV_UserDefaults::floatForKey(const QString& key)
{
    bool ok = false;
    const float f = objectForKey(key).toFloat(&ok);
    return ok ? f : 0.0f;
}

void QV_UserDefaults::setFloatForKey(float value, const QString& key)
{
    setObjectForKey(double(value), key);
}

QString QV_UserDefaults::stringForKey(const QString& key)
{
    const QVariant v = objectForKey(key);
    return v.canConvert<QString>() ? v.toString() : QString();
}

QVariantMap QV_UserDefaults::persistentDomainForName(const QString& name)
{
    if (name == QLatin1String(QVIAppsDomainName))
        return QV_IAppsDomain::read();
    return {};
}
