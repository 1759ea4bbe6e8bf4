#include "platform/defaults/QV_UserDefaults.h"

#include "platform/defaults/QV_IAppsDomain.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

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
    QSettings& s = settings();
    s.setValue(key, value);
    s.sync();
}

void QV_UserDefaults::removeObjectForKey(const QString& key)
{
    QSettings& s = settings();
    s.remove(key);
    s.sync();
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
