// Both windows under a light and a dark desktop palette: every label's text stands out from
// what is behind it by at least 4.5:1; every slider's knob and track, every image button's mark,
// its focus ring, the song table's header outline and the position bar (its outline, its played
// part and its times) from what is around them by at least 3:1 (4.5:1 for the times), measured
// on the windows as they are drawn.
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "app/running_program.h"
#include "audio/QV_ActionCatalogue.h"
#include "audio/QV_AudioController.h"
#include "equalizer/QV_EqualizerWindow.h"
#include "transport/QV_NavigationView.h"
#include "ui/QV_ImageButton.h"
#include "ui/QV_PopUpButton.h"
#include "ui/QV_Slider.h"
#include "ui/QV_SliderPainter.h"
#include "ui/QV_Theme.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

QPalette darkPalette()
{
    // The colours of a common dark desktop theme.
    QPalette p;
    const QColor window(0x2d, 0x2d, 0x2d), base(0x1e, 0x1e, 0x1e), text(0xee, 0xee, 0xee);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
        p.setColor(group, QPalette::Highlight, QColor(0x34, 0x98, 0xdb));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    return p;
}

// The contrast of the text drawn in rect: the most common colour there is the background, the
// pixel that differs most from it is the text.
double measuredContrast(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, QV_Theme::contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

struct Measured {
    QString what;
    double contrast;
};

// Every enabled, visible label with text in the window, and the menu bar's titles.
std::vector<Measured> measureLabels(QWidget* window)
{
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<Measured> measured;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || !label->isEnabled() || label->text().trimmed().isEmpty()
            || label->width() <= 0)
            continue;
        const QRect rect(label->mapTo(window, QPoint(0, 0)), label->size());
        measured.push_back({label->objectName() + " '" + label->text() + "'", measuredContrast(image, rect)});
    }
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuBar()->isVisible()) {
        QMenuBar* bar = main->menuBar();
        for (QAction* action : bar->actions()) {
            const QRect rect = bar->actionGeometry(action).translated(bar->mapTo(window, QPoint(0, 0)));
            measured.push_back({"menu " + action->text(), measuredContrast(image, rect)});
        }
    }
    return measured;
}

// Every visible slider: its knob against the track and the window beside it, and the track's
// edge against the window, each as drawn.
std::vector<Measured> measureSliders(QWidget* window)
{
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<Measured> measured;
    for (QV_Slider* slider : window->findChildren<QV_Slider*>()) {
        if (!slider->isVisibleTo(window) || slider->width() <= 0)
            continue;
        const QPoint origin = slider->mapTo(window, QPoint(0, 0));
        const bool horizontal = slider->orientation() == Qt::Horizontal;
        const QRectF track = QV_SliderPainter::trackRect(slider->rect());
        const QRectF knob = QV_SliderPainter::knobRect(*slider);
        const auto at = [&](QPointF p) { return QColor(image.pixel(origin + p.toPoint())); };
        // The track's middle near the end away from the knob (clear of its rounded corners), the
        // window just outside the track, and the track's edge (its outline) across from that.
        const bool knobNearStart = horizontal ? knob.center().x() < track.center().x() : knob.center().y() < track.center().y();
        const QPointF farEnd = horizontal ? QPointF(knobNearStart ? track.right() - 8 : track.left() + 8, track.center().y())
                                          : QPointF(track.center().x(), knobNearStart ? track.bottom() - 8 : track.top() + 8);
        const QPointF outside = horizontal ? QPointF(farEnd.x(), track.top() - 2) : QPointF(track.left() - 2, farEnd.y());
        const QPointF edge = horizontal ? QPointF(farEnd.x(), track.top()) : QPointF(track.left(), farEnd.y());
        const QColor knobColour = at(knob.center()), trackColour = at(farEnd), windowColour = at(outside);
        const QString name = slider->objectName().isEmpty() ? slider->accessibleName() : slider->objectName();
        measured.push_back({name + " knob on its track", QV_Theme::contrastRatio(knobColour, trackColour)});
        measured.push_back({name + " knob on the window", QV_Theme::contrastRatio(knobColour, windowColour)});
        measured.push_back({name + " track's edge", QV_Theme::contrastRatio(at(edge), windowColour)});
    }
    return measured;
}


QImage grabbed(QWidget* window)
{
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The buttons of a window that are drawn as images: the image buttons, the pop-up and the tool
// buttons that show only an icon (the equalizer's).
bool isImageButton(QAbstractButton* button)
{
    auto* tool = qobject_cast<QToolButton*>(button);
    return qobject_cast<QV_ImageButton*>(button) || qobject_cast<QV_PopUpButton*>(button)
           || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull());
}

QList<QAbstractButton*> imageButtons(QWidget* window)
{
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (isImageButton(button) && button->isVisibleTo(window) && button->width() > 0)
            buttons << button;
    return buttons;
}

QString nameOf(const QWidget* widget)
{
    return widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
}

// The mark of every image button against the window around it: the button's corner, which its
// image leaves clear, is the window; the mark is the colour that stands out most among those
// drawn in a dozen pixels or more (the disc of the play button, the strokes of the others),
// leaving out the white of what is drawn on a disc. A button that is disabled for want of a
// song is measured enabled, at rest: that is how it looks once a song is loaded.
constexpr int kMarkPixels = 12;

std::vector<Measured> measureImageButtons(QWidget* window)
{
    std::vector<Measured> measured;
    for (QAbstractButton* button : imageButtons(window)) {
        const bool enabled = button->isEnabled();
        button->setEnabled(true);
        const QImage image = grabbed(window);
        button->setEnabled(enabled);
        const QRect rect(button->mapTo(window, QPoint(0, 0)), button->size());
        const QColor around(image.pixel(rect.topLeft()));
        QHash<QRgb, int> counts;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                ++counts[image.pixel(x, y)];
        double strongest = 1.0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() >= kMarkPixels && QColor(it.key()) != Qt::white)
                strongest = std::max(strongest, QV_Theme::contrastRatio(QColor(it.key()), around));
        measured.push_back({nameOf(button) + " mark", strongest});
    }
    return measured;
}

// The focus ring of every image button, given the keyboard focus in turn: the middle of the
// ring's left side against the window two pixels further left.
std::vector<Measured> measureFocusRings(QWidget* window)
{
    std::vector<Measured> measured;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    for (QAbstractButton* button : imageButtons(window)) {
        if (button->focusPolicy() == Qt::NoFocus)
            continue;
        const bool enabled = button->isEnabled();
        button->setEnabled(true);
        button->setFocus(Qt::TabFocusReason);
        const bool focused = button->hasFocus();
        const QImage image = grabbed(window);
        button->setEnabled(enabled);
        if (!focused) {
            ADD_FAILURE() << nameOf(button).toStdString() << " takes no focus";
            continue;
        }
        const QPoint side = button->mapTo(window, QPoint(0, button->height() / 2));
        measured.push_back({nameOf(button) + " focus ring",
                            QV_Theme::contrastRatio(QColor(image.pixel(side)), QColor(image.pixel(side - QPoint(2, 0))))});
    }
    return measured;
}

// The song table's header: each section's outline (its right and bottom edges, where the next
// section or the rows begin) against the section's fill beside it.
std::vector<Measured> measureHeaderOutline(QTableView* table)
{
    std::vector<Measured> measured;
    QHeaderView* header = table->horizontalHeader();
    const QImage image = grabbed(header);
    const int middle = header->height() / 2;
    for (int visual = 0; visual + 1 < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || header->sectionSize(logical) < 4)
            continue;
        const int edge = header->sectionViewportPosition(logical) + header->sectionSize(logical) - 1;
        if (edge + 1 >= image.width())
            break;
        const QColor fill(image.pixel(edge - 3, 1));
        const QString name = "header section " + QString::number(visual);
        measured.push_back({name + " right edge", QV_Theme::contrastRatio(QColor(image.pixel(edge, middle)), fill)});
        measured.push_back({name + " bottom edge",
                            QV_Theme::contrastRatio(QColor(image.pixel(edge - 3, header->height() - 1)), fill)});
    }
    return measured;
}

// The position bar with half the song played: its outline against the window above it, the
// played part against the rest, and each time against the part it lies on.
std::vector<Measured> measurePositionBar(QV_NavigationView* bar)
{
    std::vector<Measured> measured;
    QImage image = grabbed(bar);
    const QRectF area = bar->barRect();
    const int top = int(area.top());
    const int quarter = int(area.left() + area.width() / 4), threeQuarters = int(area.left() + area.width() * 3 / 4);
    measured.push_back({"position bar outline",
                        QV_Theme::contrastRatio(QColor(image.pixel(threeQuarters, top)), QColor(image.pixel(threeQuarters, top - 3)))});
    measured.push_back({"position bar played part",
                        QV_Theme::contrastRatio(QColor(image.pixel(quarter, top + 2)), QColor(image.pixel(threeQuarters, top + 2)))});
    const int timeWidth = 60;
    const QRect inside = area.toRect().adjusted(int(QV_NavigationView::kTextInset) - 2, 2, 0, -2);
    measured.push_back({"elapsed time on the played part", measuredContrast(image, QRect(inside.topLeft(), QSize(timeWidth, inside.height())))});
    measured.push_back({"total time on the rest",
                        measuredContrast(image, QRect(inside.right() - int(QV_NavigationView::kTextInset) - timeWidth,
                                                      inside.top(), timeWidth, inside.height()))});
    return measured;
}

void expectAtLeast(const std::vector<Measured>& measured, double ratio)
{
    for (const Measured& m : measured)
        EXPECT_GE(m.contrast, ratio) << m.what.toStdString() << " " << m.contrast;
}

// Builds the whole program once under a light and once under a dark palette, with both windows
// shown, and hands each build to `check`.
void underLightAndDarkPalettes(const std::function<void(qvtest::RunningProgram&)>& check)
{
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {{"light", QApplication::style()->standardPalette()}, {"dark", darkPalette()}};
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.name);
        QApplication::setPalette(p.palette);
        qvtest::RunningProgram program({{"one.wav", "Prelude", "Anna Example", "Etudes", 4.0, 440},
                                        {"two.wav", "Air", "Anna Example", "Etudes", 4.0, 660}});
        ASSERT_TRUE(program.isReady());
        program->eqWindow()->show();
        QApplication::processEvents();
        check(program);
    }
    QApplication::setPalette(QPalette());
}

} // namespace

TEST(ThemeContrast, EverySlidersKnobAndTrackStandOutUnderALightAndADarkPalette)
{
    underLightAndDarkPalettes([](qvtest::RunningProgram& program) {
        int sliders = 0;
        for (QWidget* window : {(QWidget*)program->mainWindow(), (QWidget*)program->eqWindow()}) {
            for (const Measured& m : measureSliders(window)) {
                ++sliders;
                EXPECT_GE(m.contrast, 3.0) << m.what.toStdString();
            }
        }
        EXPECT_GE(sliders, 3 * 12) << "the speed, pitch and volume sliders and the ten bands were measured";
    });
}

TEST(ThemeContrast, EveryLabelReadsUnderALightAndADarkPalette)
{
    underLightAndDarkPalettes([](qvtest::RunningProgram& program) {
        int labels = 0;
        for (QWidget* window : {(QWidget*)program->mainWindow(), (QWidget*)program->eqWindow()}) {
            for (const Measured& m : measureLabels(window)) {
                ++labels;
                EXPECT_GE(m.contrast, 4.5) << m.what.toStdString();
            }
        }
        EXPECT_GT(labels, 10) << "the windows' labels were found and measured";
    });
}

TEST(ThemeContrast, EveryImageButtonsMarkAndFocusRingStandOutUnderALightAndADarkPalette)
{
    underLightAndDarkPalettes([](qvtest::RunningProgram& program) {
        const std::vector<Measured> marks = measureImageButtons(program->mainWindow());
        expectAtLeast(marks, 3.0);
        EXPECT_GE(marks.size(), 12u) << "back, play, forward, loop, shuffle, the six steps and the settings pop-up";
        const std::vector<Measured> equalizer = measureImageButtons(program->eqWindow());
        expectAtLeast(equalizer, 3.0);
        EXPECT_GE(equalizer.size(), 31u) << "the bands' thirty step buttons and the add/remove button";
        const std::vector<Measured> rings = measureFocusRings(program->mainWindow());
        expectAtLeast(rings, 3.0);
        EXPECT_GE(rings.size(), 12u) << "every image button takes the keyboard focus";
    });
}

TEST(ThemeContrast, TheSongTablesHeaderOutlineStandsOutUnderALightAndADarkPalette)
{
    underLightAndDarkPalettes([](qvtest::RunningProgram& program) {
        const std::vector<Measured> outlines = measureHeaderOutline(program->mainWindow()->trackTableView());
        expectAtLeast(outlines, 3.0);
        EXPECT_GE(outlines.size(), 3u) << "the visible sections were measured";
    });
}

TEST(ThemeContrast, ThePositionBarStandsOutUnderALightAndADarkPalette)
{
    underLightAndDarkPalettes([](qvtest::RunningProgram& program) {
        program.startFirstSong();
        QV_AudioController* audio = program->audio();
        ASSERT_TRUE(qvtest::eventually([&] { return audio->isPlaying() && audio->totalFrames() > 0; }));
        audio->action(QVActionName::playPause)->trigger();
        QV_NavigationView* bar = program->navigationView();
        bar->seekToFrame(audio->totalFrames() / 2);
        bar->updateTimeDisplay();
        bar->finishBlend();
        const std::vector<Measured> measured = measurePositionBar(bar);
        ASSERT_EQ(measured.size(), 4u);
        expectAtLeast({measured[0], measured[1]}, 3.0);
        expectAtLeast({measured[2], measured[3]}, 4.5);
    });
}
