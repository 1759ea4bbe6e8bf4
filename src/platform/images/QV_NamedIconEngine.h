#pragma once

#include "platform/images/QV_Images.h"

#include <QIconEngine>
#include <QString>

// The icon engine of the program's SVG images. It remembers the image's name (so
// QIcon::name() answers it, and a list can derive the image's "Light" variant from it) and paints
// the SVG itself, so the image stays crisp at every size and device pixel ratio. In the Selected
// mode it paints the "Light" variant when one exists.
class QV_NamedIconEngine : public QIconEngine
{
public:
    explicit QV_NamedIconEngine(const QString& name, const QV_Images::Recolouring& recolouring = {});

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    QString key() const override;
    QIconEngine* clone() const override;
    bool isNull() override;

private:
    QString nameForMode(QIcon::Mode mode) const;

    QString _name;
    QV_Images::Recolouring _recolouring;
};
