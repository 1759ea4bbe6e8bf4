/*
 * Builds the speed trainer and count-in first, since the panel takes both, then lets one checkable
 * action drive the panel's visibility and the stored choice.
 */
#include "app/QV_RoutinesFeature.h"

#include "app/QV_MainWindow.h"
#include "practice/QV_CountIn.h"
#include "practice/QV_RoutineSettings.h"
#include "practice/QV_SpeedTrainer.h"
#include "practice/editor/QV_RoutinesPanel.h"

#include <QAction>
#include <QMenu>

QV_RoutinesFeature::QV_RoutinesFeature(QV_AudioController* audio, QV_PracticeController* practice,
                                       QV_MainWindow* window, QObject* parent)
    : QObject(parent)
{
    _trainer = new QV_SpeedTrainer(audio, this);
    _countIn = new QV_CountIn(audio, practice, this);
    _panel = new QV_RoutinesPanel(_trainer, _countIn, practice);
    window->addPanelBelowTransport(_panel);

    _show = new QAction(tr("Show Practice Routines"), this);
    _show->setCheckable(true);
    _show->setChecked(QVRoutineSettings::readPanelShown());
    // The toggled handler is connected only after this, so restoring the choice writes nothing
    // back, and the panel has to be set by hand.
    _panel->setVisible(_show->isChecked());
    connect(_show, &QAction::toggled, this, [this](bool shown) {
        QVRoutineSettings::writePanelShown(shown);
        _panel->setVisible(shown);
    });
}

void QV_RoutinesFeature::addTo(QMenu* viewMenu)
{
    // The menu does not take ownership: the action stays this object's child and leaves the menu
    // when this object is destroyed.
    viewMenu->addAction(_show);
}
