#pragma once
// The folder list's add and remove buttons side by side (a button matrix: add has tag 1, remove
// tag 0). buttonPressed(tag, button) carries the pressed button as the popover's anchor.
// setShownAnimated fades the pair in or out; isShown() is the state it is going to.
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;

class QV_AddRemoveButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr int addTag = 1;
    static constexpr int removeTag = 0;
    static constexpr int fadeMs = 150;

    explicit QV_AddRemoveButtons(QWidget* parent = nullptr);

    QToolButton* addButton() const { return _add; }
    QToolButton* removeButton() const { return _remove; }

    void setShownAnimated(bool shown);
    bool isShown() const { return _shown; }
    void setRemoveEnabled(bool enabled);

signals:
    void buttonPressed(int tag, QWidget* button);

private:
    QToolButton* _add = nullptr;
    QToolButton* _remove = nullptr;
    QGraphicsOpacityEffect* _opacity = nullptr;
    QPropertyAnimation* _fade = nullptr;
    bool _shown = true;
};
