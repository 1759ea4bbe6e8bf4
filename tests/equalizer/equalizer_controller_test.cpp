// The equalizer window with real widgets, the real settings store and the engine on an offline
// output: launch and restore, the hand controls and the manual preset, adding and removing presets
// through the popover, and preset lists of the wrong shape.
#include "equalizer_harness.h"

#include "ui/QV_PopoverViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

using namespace qvtest;

namespace {

// Runs the equalizer window end to end: the tests launch it through EqualizerHarness, act on it
// with mouse clicks and keys, and read the outcome from the engine gains, the widgets and the
// settings store. A preset choice flows from the table to the engine and the stored "eqPreset" id,
// while a hand change flows from a slider, box or button to the engine and into the manual preset,
// id 0. Saves are deferred, so some tests call saveNow first and then check that an action left a
// new save pending. Popovers are deleted later through the event loop, so deferred deletes are
// flushed before a test checks that one is gone.
const QList<float> kManualLevels{1, 2, 3, 4, 5, -1, -2, -3, -4, -5};
// Differs from the manual levels in every band, so applying the wrong preset fails on all ten
// bands and not just on some.
const QList<float> kUserLevels{-3, -2, -1, 0, 0, 1, 2, 3, 4, 5};

// A small list: the manual preset, one fixed factory preset, two user presets (largest id 7).
QVariantList smallPresetList()
{
    // Stored order is not table order: the rows come out as Manual, Rock, Bright, vocal. Tests
    // therefore look rows up by name with rowOf. Records with a "persistent" value are the fixed
    // presets, and the two without one are user presets.
    return {presetRecord(0, "Manual", kManualLevels, "100"),
            presetRecord(1, "Rock", {4, 3, 2, 0, -1, 0, 1, 2, 3, 4}, "90"),
            presetRecord(7, "vocal", kUserLevels),
            presetRecord(3, "Bright", {0, 0, 0, 0, 0, 1, 2, 3, 4, 4})};
}

// Checks that engine, box text and slider agree on each band. The expected list needs ten entries,
// and they must lie within -12 to +12, because a slider stops at its end while the engine and the
// box can go further.
void expectGains(const EqualizerHarness& eq, const QList<float>& expected)
{
    for (int band = 0; band < 10; ++band) {
        EXPECT_FLOAT_EQ(eq.gain(band), expected[band]) << "band " << band;
        EXPECT_EQ(eq.box(band)->text(), QLocale().toString(double(expected[band]), 'f', 1)) << "box " << band;
        EXPECT_NEAR(eq.sliderTarget(band), expected[band], 1e-6) << "slider " << band; // glides there
    }
}

} // namespace

TEST(EqualizerLaunch, FirstLaunchSelectsTheManualPresetAndAppliesItsLevels)
{
    EqualizerHarness eq(smallPresetList());
    EXPECT_EQ(eq.selectedRow(), 0);
    EXPECT_EQ(eq.rowNames().first(), "Manual");
    expectGains(eq, kManualLevels);
    EXPECT_EQ(eq.storedEqPreset(), 0);
    EXPECT_EQ(eq.addRemoveImage(), "PlusButton");
    EXPECT_EQ(eq.window->focusWidget(), eq.table());
}

TEST(EqualizerLaunch, RestoresTheRememberedPresetOrFallsBackToTheManualPreset)
{
    struct Case {
        QVariant stored;
        QString selected;
        QList<float> applied;
    };
    // Id 7 exists in the list, 42 matches no record and "junk" is not a number. The last two must
    // both end on the manual preset.
    const Case cases[] = {{7, "vocal", kUserLevels}, {42, "Manual", kManualLevels}, {"junk", "Manual", kManualLevels}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EqualizerHarness eq(smallPresetList(), c.stored);
        EXPECT_EQ(eq.selectedRow(), eq.rowOf(c.selected));
        expectGains(eq, c.applied);
        EXPECT_EQ(eq.addRemoveImage(), c.selected == "Manual" ? "PlusButton" : "MinusButton");
    }
}

TEST(EqualizerLaunch, ShippedListStartsFlatOnTheManualPreset)
{
    // With no list passed, the harness writes no preset file, so the settings store falls back to
    // the shipped presets.
    EqualizerHarness eq;
    ASSERT_GT(eq.controller().rowCount(), 1);
    EXPECT_EQ(eq.selectedRow(), 0);
    EXPECT_EQ(eq.controller().currentPreset().wholeID(), 0);
    expectGains(eq, flatLevels());
}

TEST(EqualizerSelection, ClickingAPresetAppliesItAndStoresItsID)
{
    EqualizerHarness eq(smallPresetList());
    eq.clickRow(eq.rowOf("Bright"));
    EXPECT_EQ(eq.selectedRow(), eq.rowOf("Bright"));
    // The expected gains come from the stored record, id 3, which also shows that selecting a
    // preset leaves usable levels in the store.
    expectGains(eq, eq.storedLevels(3));
    EXPECT_EQ(eq.storedEqPreset(), 3);
    EXPECT_EQ(eq.addRemoveImage(), "MinusButton");
    // Deselecting the current row (Ctrl+click) leaves the current preset selected.
    QTableView* table = eq.table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualRect(eq.controller().index(eq.rowOf("Bright"), 0)).center());
    EXPECT_EQ(eq.selectedRow(), eq.rowOf("Bright"));
    EXPECT_EQ(eq.storedEqPreset(), 3);
}

TEST(EqualizerHandControls, SliderMoveFromAUserPresetSwitchesToManualWithTheSoundingGains)
{
    EqualizerHarness eq(smallPresetList(), 7);
    ASSERT_EQ(eq.selectedRow(), eq.rowOf("vocal"));
    // Flushes any save left from launch, so the pending save checked below can only come from the
    // slider move.
    eq.settings->saveNow();
    // Band 4 of "vocal" is at 0 dB: three page steps of 1 dB take it to +3.0.
    QV_Slider* slider = eq.slider(4);
    slider->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(slider, Qt::Key_PageUp);

    // The manual preset takes over what was sounding and not its own old levels: band 0 becomes -3
    // from "vocal" instead of staying at 1, and only band 4 differs from the user preset.
    QList<float> expected = kUserLevels;
    expected[4] = 3.0f;
    EXPECT_EQ(eq.selectedRow(), 0);
    EXPECT_EQ(eq.rowNames().at(0), "Manual");
    EXPECT_EQ(eq.storedLevels(0), expected);
    EXPECT_EQ(eq.storedLevels(7), kUserLevels); // the user preset keeps its own levels
    EXPECT_EQ(eq.storedEqPreset(), 0);
    EXPECT_FLOAT_EQ(eq.gain(4), 3.0f);
    EXPECT_EQ(eq.box(4)->text(), QLocale().toString(3.0, 'f', 1));
    EXPECT_TRUE(eq.settings->hasPendingSave());
    EXPECT_EQ(eq.addRemoveImage(), "PlusButton");

    // With the manual preset current a move changes only its own band.
    eq.finishGlides();
    // Band 8 took +4.0 from "vocal", so one page step down must store 3.0. The glides are finished
    // first so that the step starts from a settled slider.
    QTest::keyClick(eq.slider(8), Qt::Key_PageDown);
    expected[8] -= 1.0f;
    EXPECT_EQ(eq.storedLevels(0), expected);
    EXPECT_EQ(eq.selectedRow(), 0);
}

TEST(EqualizerHandControls, StepButtonsStartFromTheEngineGainAndStopAtTwelve)
{
    EqualizerHarness eq(smallPresetList());
    struct Case {
        const char* typed;
        const char* button;
        float expected;
    };
    // A step is 1 dB and is cut off at the limits: 11.5 + 1 would be 12.5 and becomes 12, and
    // -11.6 - 1 would be -12.6 and becomes -12. The flat button gives 0 from either side.
    const Case cases[] = {
        {"12", "up", 12.0f},   {"11.5", "up", 12.0f},  {"-11.6", "down", -12.0f}, {"-12", "down", -12.0f},
        {"7.3", "flat", 0.0f}, {"-4.2", "flat", 0.0f}, {"2.5", "up", 3.5f},       {"2.5", "down", 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.button);
        // Typing first gives each case its own starting gain, so no case depends on the result of
        // the one before.
        eq.typeIntoBox(2, c.typed);
        EXPECT_EQ(eq.window->focusWidget(), eq.slider(2)); // Return hands the keyboard to the sliders
        QTest::mouseClick(eq.stepButton(2, c.button), Qt::LeftButton);
        EXPECT_FLOAT_EQ(eq.gain(2), c.expected);
        EXPECT_EQ(eq.box(2)->text(), QLocale().toString(double(c.expected), 'f', 1));
        EXPECT_FLOAT_EQ(eq.storedLevels(0).at(2), c.expected);
    }
    // A slider set to +2.5 by hand: up gives +3.5 (no snapping to whole decibels).
    QV_Slider* slider = eq.slider(5);
    slider->setFocus();
    // Home makes the start independent of the preset: from -12, fourteen page steps of 1 dB reach
    // +2, and five arrow steps of 0.1 dB reach +2.5.
    QTest::keyClick(slider, Qt::Key_Home); // the bottom: -12
    for (int i = 0; i < 14; ++i)
        QTest::keyClick(slider, Qt::Key_PageUp);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(slider, Qt::Key_Up);
    ASSERT_FLOAT_EQ(eq.gain(5), 2.5f);
    QTest::mouseClick(eq.stepButton(5, "up"), Qt::LeftButton);
    EXPECT_FLOAT_EQ(eq.gain(5), 3.5f);
    EXPECT_EQ(eq.selectedRow(), 0);
}

TEST(EqualizerHandControls, BoxTakesAnyNumberTheEqualizerCanPlay)
{
    // Starts on "Rock", a fixed preset, so the first typed value also has to switch to the manual
    // preset.
    EqualizerHarness eq(smallPresetList(), 1);
    eq.typeIntoBox(6, "18");
    EXPECT_EQ(eq.selectedRow(), 0); // a hand change leaves the fixed preset too
    EXPECT_FLOAT_EQ(eq.gain(6), 18.0f);
    EXPECT_FLOAT_EQ(eq.storedLevels(0).at(6), 18.0f); // accepted as typed, beyond the step limits
    EXPECT_NEAR(eq.sliderTarget(6), 12.0, 1e-6);      // the slider stops at its end
    // Text, and gains the equalizer refuses, change nothing and the box shows what sounds.
    for (const char* typed : {"loud", "nan", "30", "-1e9"}) {
        SCOPED_TRACE(typed);
        // Read anew for each input, since the box must return to the gain that sounds and not to
        // the rejected text.
        const float before = eq.gain(3);
        eq.typeIntoBox(3, typed);
        EXPECT_FLOAT_EQ(eq.gain(3), before);
        EXPECT_EQ(eq.box(3)->text(), QLocale().toString(double(before), 'f', 1));
        EXPECT_EQ(eq.storedLevels(0).at(3), before);
    }
}

TEST(EqualizerPresets, AddAndRemoveThroughThePopover)
{
    EqualizerHarness eq(smallPresetList());
    eq.typeIntoBox(9, "6");
    // The new preset must copy the current levels, including the 6 just typed into band 9, and not
    // the -5 that the list was loaded with.
    QList<float> levels = kManualLevels;
    levels[9] = 6.0f;
    eq.settings->saveNow();

    // Add: the largest id is 7, so the new preset gets 8.
    eq.clickAddRemove();
    // QPointer becomes null when the popover is deleted, which is how the checks below see that it
    // is really gone.
    QPointer<QV_PopoverViewController> popover = eq.controller().popover();
    ASSERT_TRUE(popover && popover->isVisible());
    EXPECT_EQ(popover->layoutName(), "AddPopover");
    EXPECT_EQ(popover->messageField()->text(), "Enter a name for the new preset");
    EXPECT_EQ(popover->inputField()->text(), "New Preset");
    popover->inputField()->selectAll();
    QTest::keyClicks(popover->inputField(), "bass cut");
    QTest::keyClick(popover->inputField(), Qt::Key_Return);
    // An object passed to deleteLater lives until its DeferredDelete event is handled. Sending
    // those events here makes the deletion happen before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(popover);

    const QVariantMap added = eq.storedPreset(8);
    EXPECT_EQ(added.value("name").toString(), "bass cut");
    EXPECT_EQ(eq.storedLevels(8), levels);
    // QVariantMap returns its keys sorted, hence this order. The missing "persistent" key is what
    // makes the new record a user preset.
    EXPECT_EQ(added.keys(), QStringList({"id", "levels", "name"}));
    EXPECT_EQ(eq.settings->eqPresetArray().last().toMap().value("id").toLongLong(), 8); // appended
    // Listed among the user presets by name, case-insensitively, and current.
    EXPECT_EQ(eq.rowNames(), QStringList({"Manual", "Rock", "bass cut", "Bright", "vocal"}));
    // The two fixed presets fill rows 0 and 1, so the first user preset by name is row 2.
    EXPECT_EQ(eq.selectedRow(), 2);
    EXPECT_EQ(eq.storedEqPreset(), 8);
    EXPECT_EQ(eq.addRemoveImage(), "MinusButton");
    EXPECT_TRUE(eq.settings->hasPendingSave());
    eq.settings->saveNow();
    // Reads the file itself, which only works after saveNow. It should hold the four initial
    // presets and the added one.
    const auto onDisk = QV_PropertyList::readArray(eq.home.programFolder() + "/EQPresets.plist");
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->size(), 5);

    // Remove: asks with the preset's name, then goes back to the manual preset.
    eq.clickAddRemove();
    popover = eq.controller().popover();
    ASSERT_TRUE(popover && popover->isVisible());
    EXPECT_EQ(popover->layoutName(), "RemovePopover");
    EXPECT_EQ(popover->messageField()->text(), "Remove preset 'bass cut'?");
    QTest::mouseClick(popover->okButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(popover);
    EXPECT_TRUE(eq.storedPreset(8).isEmpty());
    EXPECT_EQ(eq.selectedRow(), 0);
    EXPECT_EQ(eq.storedEqPreset(), 0);
    expectGains(eq, eq.storedLevels(0));
    EXPECT_EQ(eq.addRemoveImage(), "PlusButton");
    EXPECT_TRUE(eq.settings->hasPendingSave());

    // The id comes back when the largest was removed.
    eq.clickAddRemove();
    popover = eq.controller().popover();
    ASSERT_TRUE(popover);
    // Return without typing accepts the suggested name. The largest remaining id is 7 again, so
    // the new preset is 8 once more.
    QTest::keyClick(popover->inputField(), Qt::Key_Return);
    EXPECT_EQ(eq.storedPreset(8).value("name").toString(), "New Preset");
}

TEST(EqualizerPresets, TheButtonClosesItsOwnPopoverWithoutAddingOrRemoving)
{
    // Id 0 makes the button open the add popover, and id 7 the remove popover.
    for (const QVariant& start : {QVariant(0), QVariant(7)}) {
        EqualizerHarness eq(smallPresetList(), start);
        const qsizetype count = eq.settings->eqPresetArray().size();
        eq.clickAddRemove();
        QPointer<QV_PopoverViewController> popover = eq.controller().popover();
        ASSERT_TRUE(popover && popover->isVisible());
        eq.clickAddRemove();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closed may mean hidden or already deleted, and both are accepted.
        EXPECT_FALSE(popover && popover->isVisible());
        // If the second click closed one popover and opened another, the old pointer would miss
        // it, so the controller's current popover is checked too.
        EXPECT_FALSE(eq.controller().popover() && eq.controller().popover()->isVisible());
        EXPECT_EQ(eq.settings->eqPresetArray().size(), count);
        EXPECT_EQ(eq.storedEqPreset(), start.toLongLong());
    }
}

TEST(EqualizerPresets, NamesOfAnyLengthAndScriptAreKeptAsTyped)
{
    EqualizerHarness eq(smallPresetList());
    const QString names[] = {QString(), QString(40000, QChar(u'ж')), QStringLiteral("<b>低音</b> %1 '\"")};
    qlonglong id = 8;
    for (const QString& name : names) {
        // Each round ends with the newly added preset current, where the button would remove.
        // Going back to the manual preset makes it add again.
        eq.clickRow(0);
        eq.clickAddRemove();
        QPointer<QV_PopoverViewController> popover = eq.controller().popover();
        ASSERT_TRUE(popover);
        popover->inputField()->setText(name);
        QTest::keyClick(popover->inputField(), Qt::Key_Return);
        EXPECT_EQ(eq.storedPreset(id).value("name").toString(), name);
        eq.clickAddRemove();
        popover = eq.controller().popover();
        ASSERT_TRUE(popover);
        // arg does not expand markers inside the inserted text, so the "%1" within the third name
        // must appear literally in the message.
        EXPECT_EQ(popover->messageField()->text(), QString("Remove preset '%1'?").arg(name));
        EXPECT_EQ(popover->messageField()->textFormat(), Qt::PlainText);
        // Closing without confirming keeps the preset, so the ids run 8, 9, 10 across the three
        // names.
        popover->close();
        ++id;
    }
}

TEST(EqualizerWindow, ClosingHidesTheWindowAndTheEqualizerKeepsWorking)
{
    EqualizerHarness eq(smallPresetList());
    // Qt does not count a window without this attribute when it decides whether closing the last
    // window ends the program.
    EXPECT_FALSE(eq.window->testAttribute(Qt::WA_QuitOnClose));
    eq.window->close();
    EXPECT_TRUE(eq.window->isHidden());
    expectGains(eq, kManualLevels);
    // The controls work while hidden, and the engine hears them.
    QTest::mouseClick(eq.stepButton(0, "up"), Qt::LeftButton);
    EXPECT_FLOAT_EQ(eq.gain(0), kManualLevels[0] + 1.0f);
    eq.window->bringForward();
    EXPECT_TRUE(eq.window->isVisible());
    eq.clickRow(eq.rowOf("Rock"));
    expectGains(eq, eq.storedLevels(1));
}

TEST(EqualizerBadInput, MissingManualPresetIsAddedBack)
{
    EqualizerHarness eq(QVariantList{presetRecord(4, "Mine", kUserLevels), presetRecord(2, "Other", flatLevels())});
    // Two records were stored, neither with id 0, so the third row is the added manual preset.
    ASSERT_EQ(eq.controller().rowCount(), 3);
    EXPECT_EQ(eq.rowNames().first(), QV_PresetRecord::defaultManualPreset().name());
    EXPECT_EQ(eq.selectedRow(), 0);
    EXPECT_TRUE(eq.controller().currentPreset().hasID(0));
    EXPECT_TRUE(eq.settings->hasPendingSave());
    // Hand changes have somewhere to go.
    eq.clickRow(eq.rowOf("Mine"));
    eq.typeIntoBox(0, "2");
    EXPECT_EQ(eq.selectedRow(), 0);
    EXPECT_FLOAT_EQ(eq.storedLevels(0).at(0), 2.0f);
    EXPECT_EQ(eq.storedLevels(4), kUserLevels);
}

TEST(EqualizerBadInput, RecordsOfTheWrongShapeNeverCrash)
{
    QVariantMap noLevels{{"id", 11}, {"name", "no levels"}};
    QVariantMap short3 = presetRecord(12, "three", {6, 6, 6});
    QVariantMap long12 = presetRecord(13, "twelve", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9});
    QVariantMap wrongType{{"id", 14}, {"name", "text levels"}, {"levels", "loud"}};
    QVariantMap badEntries{{"id", 15}, {"name", "bad entries"},
                           {"levels", QVariantList{QVariantMap(), "x", 5.0, QVariantList{1}}}};
    QVariantMap noName{{"id", 16}, {"levels", QV_PresetRecord::levelList(flatLevels())}};
    QVariantMap textID{{"id", "junk"}, {"name", "text id"}, {"levels", QV_PresetRecord::levelList(flatLevels())}};
    QVariantList presets{presetRecord(0, "Manual", kManualLevels, "100"), noLevels, short3, long12,
                         wrongType, badEntries, noName, textID};
    EqualizerHarness eq(presets);
    // Malformed records are kept as rows and not dropped. The list already has a manual preset, so
    // none is added.
    ASSERT_EQ(eq.controller().rowCount(), presets.size());

    struct Case {
        QString row;
        QList<float> gains; // what sounds after selecting it, coming from the manual preset
    };
    const QList<float> m = kManualLevels;
    // A band without an entry keeps the gain it had, entries past the tenth are ignored, and an
    // entry that is not a number counts as 0. So "bad entries" gives 0, 0, 5, 0 and leaves bands 4
    // to 9 at the manual levels.
    const Case cases[] = {
        {"no levels", m},
        {"three", {6, 6, 6, m[3], m[4], m[5], m[6], m[7], m[8], m[9]}},
        {"twelve", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"text levels", m},
        {"bad entries", {0, 0, 5, 0, m[4], m[5], m[6], m[7], m[8], m[9]}},
        {"", flatLevels()},
        {"text id", flatLevels()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        // Resets all ten bands first. Short level lists leave the other bands alone, so without
        // this a case would inherit gains from the previous one.
        eq.clickRow(eq.rowOf("Manual"));
        eq.clickRow(eq.rowOf(c.row));
        EXPECT_EQ(eq.selectedRow(), eq.rowOf(c.row));
        for (int band = 0; band < 10; ++band)
            EXPECT_FLOAT_EQ(eq.gain(band), c.gains[band]) << "band " << band;
    }
    // A hand change from a shapeless preset still lands in the manual preset, with ten levels.
    eq.clickRow(eq.rowOf("Manual"));
    eq.clickRow(eq.rowOf("text levels"));
    QTest::mouseClick(eq.stepButton(7, "up"), Qt::LeftButton);
    EXPECT_EQ(eq.selectedRow(), 0);
    EXPECT_EQ(eq.storedLevels(0).size(), 10);
    EXPECT_FLOAT_EQ(eq.storedLevels(0).at(7), m[7] + 1.0f);
    // Adding after a text id still finds the largest number.
    eq.clickAddRemove();
    ASSERT_TRUE(eq.controller().popover());
    QTest::keyClick(eq.controller().popover()->inputField(), Qt::Key_Return);
    // The largest numeric id is 16 and "junk" does not count, so the new preset gets 17.
    EXPECT_FALSE(eq.storedPreset(17).isEmpty());
}

TEST(EqualizerBadInput, ManualPresetWithTooFewLevelsGetsTenOnTheFirstHandChangeAndKeepsItsOtherKeys)
{
    QVariantMap manual = presetRecord(0, "Manual", {3, 3}, "100");
    manual.insert("color", "blue"); // a key this program does not know
    EqualizerHarness eq(QVariantList{manual, presetRecord(1, "Rock", flatLevels(), "90")});
    EXPECT_FLOAT_EQ(eq.gain(0), 3.0f);
    eq.typeIntoBox(6, "-2");
    // Band 6 lies beyond the two stored levels, so the list has to grow to ten while band 0 keeps
    // its 3.
    const QList<float> levels = eq.storedLevels(0);
    ASSERT_EQ(levels.size(), 10);
    EXPECT_FLOAT_EQ(levels[0], 3.0f);
    EXPECT_FLOAT_EQ(levels[6], -2.0f);
    // Shows that a hand change updates the existing record and does not rebuild it from the known
    // keys alone.
    EXPECT_EQ(eq.storedPreset(0).value("color"), "blue");
    EXPECT_EQ(eq.storedPreset(0).value("persistent"), "100");
}
