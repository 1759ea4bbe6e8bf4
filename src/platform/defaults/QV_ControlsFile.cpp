/*
 * Each open builds a new INI-format QSettings on the path looked up at that moment; the caller
 * owns it.
 */
#include "platform/defaults/QV_ControlsFile.h"

#include <QStandardPaths>

QString qvControlsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Quaverly/Controls.conf");
}

std::unique_ptr<QSettings> qvOpenControlsFile()
{
    return std::make_unique<QSettings>(qvControlsFilePath(), QSettings::IniFormat);
}
