#pragma once
// Looks after the two windows: their colours at launch, the check marks of their two menu items
// (following the active window; none while a popover or dialog is active), the source pane's
// width in the split view, the search field's clear button, focus going back to the transport
// area after text editing, and the menu's website, support and update addresses.
#include <QAction>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QSplitter>
#include <QString>
#include <QWidget>


class QV_AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinimumSourceWidth = 162.0;
    static constexpr double kMaximumSourceWidth = 300.0;
    // User-defaults keys (Quaverly.conf) holding the addresses the help items open; a missing
    // or empty key gives the built-in address.
    static constexpr const char* kWebsiteKey = "websiteURL";
    static constexpr const char* kSupportKey = "supportEmail";
    static constexpr const char* kReleasesKey = "releasesURL";
    static QString websiteURL();
    static QString supportEmail();
    static QString releasesURL();

    explicit QV_AppDelegate(QObject* parent = nullptr);
    ~QV_AppDelegate() override;

    // References set by the window layout.
    void setMainWindow(QWidget* w) { _mainWindow = w; }
    void setEqWindow(QWidget* w) { _eqWindow = w; }
    void setMainWindowMenuItem(QAction* a) { _mainWindowMenuItem = a; }
    void setEqWindowMenuItem(QAction* a) { _eqWindowMenuItem = a; }
    void setSearchField(QLineEdit* f) { _searchField = f; }
    void setSplitView(QSplitter* s);
    void setTransportView(QWidget* v) { _transportView = v; }
    // Registers for "did finish launching" and for changes of the active window.
    void completeSetup();

    void applicationDidFinishLaunching();
    void toggleMainWindow();
    void toggleEqWindow();
    void checkWindowMenuItem(QWidget* window);
    void uncheckWindowMenuItem(QWidget* window);
    void searchFieldCanceled();
    void giveFocusToTransport();
    // The split view's resize rule: the source pane never wider than a quarter of the width when
    // the window shrinks; all growth goes to the second pane.
    void splitViewResizeSubviews();
    // After a drag of the divider: the source pane between 162 and 300 points.
    void splitViewDividerMoved();
    void openWebsite();
    void emailSupport();
    void checkForUpdates();
    // Opens a web or mail address; any other scheme is refused (false).
    static bool openAddress(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activeWindowChanged();
    void colourWindows();
    // The window that counts as key now: an open popover panel, else the active window.
    QWidget* currentKeyWindow() const;
    void connectTextFields();

    QPointer<QWidget> _mainWindow;
    QPointer<QWidget> _eqWindow;
    QPointer<QAction> _mainWindowMenuItem;
    QPointer<QAction> _eqWindowMenuItem;
    QPointer<QLineEdit> _searchField;
    QPointer<QSplitter> _splitView;
    QObject* _splitViewObject = nullptr; // for comparisons only, never dereferenced
    QPointer<QWidget> _transportView;
    QPointer<QWidget> _keyWindow; // the window that is active now, if it is one of the two
    bool _placingPanes = false;
};
