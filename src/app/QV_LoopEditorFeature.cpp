/*
 * Creates the practice controller first, since the panel, the switch, the analysis label and the
 * position bar are all handed it, then places the widgets in the main window. A checkable action
 * holds the shown state: a toggle saves it and shows or hides the panel, while the line with the
 * switch and label stays. At quit the call is passed on to the controller.
 */
#include "app/QV_LoopEditorFeature.h"

#include "app/QV_MainWindow.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "practice/QV_LoopBarsCommands.h"
#include "practice/QV_PracticeController.h"
#include "practice/editor/QV_HeardPartSwitch.h"
#include "practice/editor/QV_LoopEditorPanel.h"
#include "practice/editor/QV_SongAnalysisLabel.h"
#include "settings/QV_SettingsController.h"
#include "transport/QV_NavigationView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>

QV_LoopEditorFeature::QV_LoopEditorFeature(QV_AudioController* audio, QV_SettingsController* settings,
                                           QV_MainWindow* window, QV_NavigationView* positionBar, QObject* parent)
    : QObject(parent)
{
    _practice = new QV_PracticeController(audio, settings, this);
    _practice->setup(settings->applicationSupportDirectory());
    new QV_LoopBarsCommands(_practice, this);
    _panel = new QV_LoopEditorPanel(_practice);
    _panel->setMinimumHeight(190);
    // One line under the transport area: the part heard, then what the analysis found.
    auto* hearAndAnalysis = new QWidget;
    auto* line = new QHBoxLayout(hearAndAnalysis);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QV_HeardPartSwitch(_practice));
    line->addSpacing(16);
    line->addWidget(new QV_SongAnalysisLabel(_practice, audio), 1);
    // Each call inserts directly below the transport area, so the later one ends up higher:
    // transport, then the editor panel, then this line.
    window->addPanelBelowTransport(hearAndAnalysis);
    window->addPanelBelowTransport(_panel);
    positionBar->setPractice(_practice);

    _show = new QAction(tr("Show Loop Editor"), this);
    _show->setCheckable(true);
    _show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // Set before the connection, so loading the state does not save it again; the panel gets it
    // from the direct call at the end.
    _show->setChecked(QV_UserDefaults::standardUserDefaults().boolForKey(QVShowLoopEditorKey));
    connect(_show, &QAction::toggled, this, [this](bool shown) {
        QV_UserDefaults::standardUserDefaults().setBoolForKey(shown, QVShowLoopEditorKey);
        applyShown(shown);
    });
    window->addAction(_show); // the key works whether or not the menu bar shows
    applyShown(_show->isChecked());
}

void QV_LoopEditorFeature::addTo(QMenu* viewMenu)
{
    viewMenu->addAction(_show);
}

void QV_LoopEditorFeature::applyShown(bool shown)
{
    if (_panel)
        _panel->setVisible(shown);
}

void QV_LoopEditorFeature::appWillTerminate()
{
    _practice->appWillTerminate();
}
