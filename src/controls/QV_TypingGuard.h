#pragma once
// Keeps the catalogue's shortcuts out of the way while the user types: when a text field (a line
// or text editor, a spin box, a key editor) has the focus, a key that is one of the actions'
// shortcuts goes to the field instead, so "0", "-" or Backspace edit the text there rather than
// reset the speed or jump to the loop's start. Everywhere else in the window the shortcuts work.
// Installed on the application.
#include <QObject>

class QV_ActionCatalogue;

class QV_TypingGuard : public QObject {
    Q_OBJECT
public:
    explicit QV_TypingGuard(QV_ActionCatalogue* catalogue, QObject* parent = nullptr);
    ~QV_TypingGuard() override;

    static bool isTextField(const QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QV_ActionCatalogue* _catalogue;
};
