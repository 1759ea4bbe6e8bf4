/*
 * Lays out one checkable button per label in an exclusive group whose ids are the segment indexes,
 * so the group alone holds the selection. The tag list runs parallel to the buttons and serves
 * only lookup by tag.
 */
#include "ui/QV_SegmentedControl.h"

#include <QHBoxLayout>
#include <QToolButton>

QV_SegmentedControl::QV_SegmentedControl(const QStringList& labels, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _group.setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(labels[i]);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::TabFocus);
        _group.addButton(button, i);
        layout->addWidget(button);
        _segments.append(button);
        _tags.append(i);
    }
    // idClicked comes from clicks, not from setChecked, so setSelectedSegment stays silent.
    connect(&_group, &QButtonGroup::idClicked, this, [this] { emit pressed(); });
}

int QV_SegmentedControl::selectedSegment() const
{
    return _group.checkedId();
}

void QV_SegmentedControl::setSelectedSegment(int segment)
{
    if (QToolButton* button = _segments.value(segment))
        button->setChecked(true);
}

void QV_SegmentedControl::setTagForSegment(int tag, int segment)
{
    if (segment >= 0 && segment < _tags.size())
        _tags[segment] = tag;
}

bool QV_SegmentedControl::selectSegmentWithTag(int tag)
{
    // The first match wins: with default tags, setTagForSegment(1, 0) leaves segments 0 and 1 both
    // tagged 1, and segment 0 is selected.
    const int segment = int(_tags.indexOf(tag));
    if (segment < 0)
        return false;
    setSelectedSegment(segment);
    return true;
}
