// Both windows under a light and a dark desktop palette: every label's text stands out from
// what is behind it by at least 4.5:1, and every slider's knob and track from what is around
// them by at least 3:1, measured on the windows as they are drawn.
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "equalizer/QV_EqualizerWindow.h"
#include "support/eventually.h"
#include "support/temp_home.h"
#include "ui/QV_Slider.h"
#include "ui/QV_SliderPainter.h"
#include "ui/QV_Theme.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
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

// Builds the whole program once under a light and once under a dark palette, with both windows
// shown, and hands each build's windows to `check`.
void underLightAndDarkPalettes(const std::function<void(const std::vector<QWidget*>&)>& check)
{
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {{"light", QApplication::style()->standardPalette()}, {"dark", darkPalette()}};
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.name);
        qvtest::TempHome home;
        QApplication::setPalette(p.palette);
        auto program = std::make_unique<QV_Program>();
        ASSERT_TRUE(program->build());
        ASSERT_TRUE(qvtest::eventually([&] { return program->hasFinishedLaunching(); }));
        program->eqWindow()->show();
        QApplication::processEvents();
        check({program->mainWindow(), program->eqWindow()});
        program.reset();
    }
    QApplication::setPalette(QPalette());
}

} // namespace

TEST(ThemeContrast, EverySlidersKnobAndTrackStandOutUnderALightAndADarkPalette)
{
    underLightAndDarkPalettes([](const std::vector<QWidget*>& windows) {
        int sliders = 0;
        for (QWidget* window : windows) {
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
    underLightAndDarkPalettes([](const std::vector<QWidget*>& windows) {
        int labels = 0;
        for (QWidget* window : windows) {
            for (const Measured& m : measureLabels(window)) {
                ++labels;
                EXPECT_GE(m.contrast, 4.5) << m.what.toStdString();
            }
        }
        EXPECT_GT(labels, 10) << "the windows' labels were found and measured";
    });
}
