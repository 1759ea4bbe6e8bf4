#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

// One line of text (the song's title or artist line). Text narrower than the view is centred and
// still; text as wide as the view or wider starts at x = 5 and scrolls left one point every
// 0.05 s in an endless loop, a second copy following the first at a gap of 25 points. Scrolling
// pauses while the window is being resized and resumes (or the text is centred again) once the
// size has settled. The view draws no background.
class QV_ScrollingTextView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kScrollIntervalMs = 50;
    static constexpr double kStartX = 5.0;
    static constexpr double kCopyGap = 25.0;
    // A resize counts as "live" until no further resize has come for this long.
    static constexpr int kLiveResizeSettleMs = 250;

    explicit QV_ScrollingTextView(QWidget* parent = nullptr);

    void setString(const QString& text);
    QString string() const { return _string; }

    // Replaces the font with "Helvetica" at this size; takes effect from the next setString.
    void setFontSize(double pointSize);
    QFont font() const { return _font; }

    // One scroll step (what the timer calls).
    void scrollText();

    // State, for the window layout and tests.
    QPointF drawingPoint() const { return _drawingPoint; }
    double stringWidth() const { return _stringWidth; }
    bool isScrolling() const { return _scrollTimer.isActive(); }
    bool inLiveResize() const { return _inLiveResize; }
    // Where the following copy is drawn, when one is drawn.
    std::optional<double> secondCopyX() const;

    void viewWillStartLiveResize();
    void viewDidEndLiveResize();

    QSize sizeHint() const override;

protected:
    // The width of text in the view's font; a test may substitute a fixed measure.
    virtual double measureString(const QString& text) const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool textFits() const { return width() > _stringWidth; }
    void centre();
    void startScrolling();
    void placeForCurrentWidth();

    QPointF _drawingPoint{kStartX, 0.0};
    QFont _font;
    QTimer _scrollTimer;
    double _stringWidth = 0.0;
    QString _string;

    QTimer _liveResizeEnd;
    bool _inLiveResize = false;
};
