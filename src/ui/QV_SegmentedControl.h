#pragma once
// A row of mutually exclusive segments; each segment has a tag (its index unless set otherwise).
// Pressing a segment selects it and emits pressed(); selecting in code emits nothing.
#include <QButtonGroup>
#include <QList>
#include <QWidget>

class QToolButton;

class QV_SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit QV_SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int segmentCount() const { return int(_segments.size()); }
    int selectedSegment() const; // -1 when none is selected
    void setSelectedSegment(int segment);
    void setTagForSegment(int tag, int segment);
    // Selects the segment whose tag is tag; false (selection unchanged) when no segment has it.
    bool selectSegmentWithTag(int tag);
    QToolButton* segmentButton(int segment) const { return _segments.value(segment); }

signals:
    void pressed();

private:
    QButtonGroup _group;
    QList<QToolButton*> _segments;
    QList<int> _tags;
};
