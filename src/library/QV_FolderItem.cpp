#include "library/QV_FolderItem.h"

#include "ui/QV_Theme.h"

#include <QApplication>
#include <QGuiApplication>

#include <unistd.h>

QV_FolderItem::QV_FolderItem(const QUrl& url, QV_FolderItem* parent) : QV_LazyFolderItem(url, parent) {}

bool QV_FolderItem::isReachable() const
{
    return access(nativePath().constData(), R_OK) == 0;
}

QFont QV_FolderItem::itemFont() const
{
    QFont font = QApplication::font();
    // A slant of 0.2 is what an oblique face gives.
    if (!isReachable())
        font.setStyle(QFont::StyleOblique);
    return font;
}

QColor QV_FolderItem::itemColor() const
{
    // Dark grey is one-third white; on a dark desktop the text's own colour and a light grey.
    const QPalette palette = QGuiApplication::palette();
    if (QV_Theme::isDark(palette))
        return isReachable() ? palette.color(QPalette::Text) : QColor::fromRgbF(0.62f, 0.62f, 0.62f);
    return isReachable() ? QColor(Qt::black) : QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
}
