/*
 * Checks that the capture-frequency dialog turns stored capture settings into its checked mode and
 * selected list entry when opened, and writes them back when applied. open() reads mode and
 * intervalSeconds. apply() writes the mode and the seconds of the selected entry, and leaves path
 * and on as they were.
 */
#include "display/SaveFreqDlg.h"

#include <gtest/gtest.h>

namespace {

TEST(SaveFreqDlg, OpensOnTheSettingsModeAndPeriod)
{
    struct Case
    {
        qint32 mode;
        qint64 interval;
        qint32 checked;
        int entry;
        bool frequencyEnabled;
    };
    // Each row gives the stored mode and interval, then the mode the dialog should check, the
    // entry it should select and whether the list is enabled. An unknown mode falls back to
    // EachScan, but its interval still picks an entry: 600 gives entry 1. An interval that matches
    // no entry, such as 301 or -300, selects entry 0.
    const Case cases[] = {
        {CCaptureSettings::EachScan, 0, CCaptureSettings::EachScan, 0, false},
        {CCaptureSettings::SelectedScans, 900, CCaptureSettings::SelectedScans, 2, true},
        {CCaptureSettings::RunningAverage, 3600, CCaptureSettings::RunningAverage, 4, true},
        {CCaptureSettings::SelectedScans, 301, CCaptureSettings::SelectedScans, 0, true}, // no such entry
        {7, 600, CCaptureSettings::EachScan, 1, false},                                   // unknown mode
        {-1, -300, CCaptureSettings::EachScan, 0, false},
    };
    for (const Case& c : cases) {
        CCaptureSettings settings;
        settings.mode = c.mode;
        settings.intervalSeconds = c.interval;
        CSaveFreqDlg dlg;
        dlg.open(settings);
        EXPECT_EQ(dlg.mode, c.checked) << c.mode;
        EXPECT_EQ(dlg.frequencyIndex, c.entry) << c.interval;
        EXPECT_EQ(dlg.isFrequencyEnabled(), c.frequencyEnabled) << c.mode;
    }
}

TEST(SaveFreqDlg, OkWritesModeAndTheSecondsOfTheEntry)
{
    // These are the seconds of the five entries in list order, from the 5-minute text to the
    // 60-minute text.
    const qint64 seconds[] = {300, 600, 900, 1800, 3600};
    ASSERT_EQ(CSaveFreqDlg::frequencyTexts().size(), 5);
    EXPECT_EQ(CSaveFreqDlg::frequencyTexts().first(), QStringLiteral("5 Minutes"));
    EXPECT_EQ(CSaveFreqDlg::frequencyTexts().last(), QStringLiteral("60 Minutes"));
    // Index -1 is a dialog with no entry selected, and apply then writes 300, the seconds of the
    // first entry.
    for (int i = -1; i < 5; ++i) {
        CSaveFreqDlg dlg;
        dlg.mode = CCaptureSettings::RunningAverage;
        dlg.frequencyIndex = i;
        CCaptureSettings settings;
        settings.path = QStringLiteral("keep.txt");
        settings.on = 1;
        dlg.apply(settings);
        EXPECT_EQ(settings.mode, CCaptureSettings::RunningAverage);
        EXPECT_EQ(settings.intervalSeconds, i < 0 ? 300 : seconds[i]) << "entry " << i;
        EXPECT_EQ(settings.path, QStringLiteral("keep.txt"));
        EXPECT_EQ(settings.on, 1);
    }
}

} // namespace
