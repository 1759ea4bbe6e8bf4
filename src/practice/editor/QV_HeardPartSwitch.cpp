/*
 * Offers the parts that can be heard in a combo box and keeps it in step with the practice
 * controller. A choice goes to the controller, and its change signal comes back to set the box,
 * whoever made the change.
 */
#include "practice/editor/QV_HeardPartSwitch.h"

#include "practice/QV_HeardPart.h"
#include "practice/QV_PracticeController.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

QV_HeardPartSwitch::QV_HeardPartSwitch(QV_PracticeController* practice, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("heardPartSwitch"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(tr("Hear:"), this);
    _choices = new QComboBox(this);
    _choices->setAccessibleName(tr("Part heard"));
    label->setBuddy(_choices);
    for (QV_PartMode mode : QVHeardPart::modes())
        _choices->addItem(QVHeardPart::title(mode), int(mode));
    row->addWidget(label);
    row->addWidget(_choices);
    showMode(_choices->findData(int(practice->heardPart())));
    // activated comes from the user's choice and not from setCurrentIndex, so showMode() cannot
    // send a mode back to the controller.
    connect(_choices, &QComboBox::activated, practice,
            [this, practice](int index) { practice->setHeardPart(QV_PartMode(_choices->itemData(index).toInt())); });
    connect(practice, &QV_PracticeController::heardPartChanged, this,
            [this](QV_PartMode mode) { showMode(_choices->findData(int(mode))); });
}

void QV_HeardPartSwitch::showMode(int modeIndex)
{
    // findData gives -1 for a mode not in the list; the first entry is shown then.
    _choices->setCurrentIndex(std::max(0, modeIndex));
}
