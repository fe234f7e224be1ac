/*
 * Tests the model behind the loop settings dialog without any widgets. fromSettings turns a stored
 * loop count, delay and log path into checkboxes and edit texts. accept checks those texts and,
 * once it succeeds, the result getters yield the loop count, delay and log path to store. The
 * tests follow that order: settings to model, then edits, then accept, then the results.
 */
#include "script/LoopControl.h"

#include <gtest/gtest.h>

namespace {

TEST(LoopControl, OpensWithTheCurrentSettings)
{
    CLoopControl fresh = CLoopControl::fromSettings(0, 0, QString());
    EXPECT_FALSE(fresh.logErrors);
    EXPECT_FALSE(fresh.pathEnabled());
    // A stored count of 0 opens as loop continuously with the count edit disabled. A delay of 0
    // leaves the delay unchecked and its edit disabled.
    EXPECT_TRUE(fresh.loopContinuously);
    EXPECT_FALSE(fresh.countEnabled());
    EXPECT_FALSE(fresh.delayBetweenSteps);
    EXPECT_FALSE(fresh.delayEnabled());

    // Non-zero count and delay, and a non-empty path, each switch their check on and show the
    // stored value as text.
    CLoopControl set = CLoopControl::fromSettings(5, 250, QStringLiteral("/tmp/e.txt"));
    EXPECT_TRUE(set.logErrors);
    EXPECT_TRUE(set.pathEnabled());
    EXPECT_FALSE(set.loopContinuously);
    EXPECT_TRUE(set.countEnabled());
    EXPECT_EQ(set.count, QStringLiteral("5"));
    EXPECT_TRUE(set.delayEnabled());
    EXPECT_EQ(set.milliseconds, QStringLiteral("250"));
    EXPECT_EQ(set.browseInitialName(), QStringLiteral("/tmp/e.txt"));
    set.logPath = QString(150, QLatin1Char('p'));
    // A 150-character path comes back cut to 100 characters as the file chooser's initial name.
    EXPECT_EQ(set.browseInitialName().size(), 100);
}

TEST(LoopControl, OkChecksRangesAndWritesTheSettings)
{
    // The count must read as 0 to 100 and the milliseconds as 0 to 5000. The 999 row shows the
    // count is still checked when continuous looping disables its edit. A continuous loop or a
    // cleared delay check gives 0 for the loop count or the delay.
    const struct
    {
        bool log;
        bool continuous;
        const char* count;
        bool delay;
        const char* ms;
        bool accepted;
        const char* message;
        int loops;
        int delayMs;
        bool logged;
    } cases[] = {
        {true, false, "3", true, "500", true, "", 3, 500, true},
        {false, true, "3", false, "500", true, "", 0, 0, false},
        {false, false, "0", false, "0", true, "", 0, 0, false}, // a count of 0 loops without end too
        {false, false, "100", true, "5000", true, "", 100, 5000, false},
        {false, false, "101", false, "0", false, "Enter an integer between 0 and 100.", 0, 0, false},
        {false, false, "-1", false, "0", false, "Enter an integer between 0 and 100.", 0, 0, false},
        {false, false, "x", false, "0", false, "Enter an integer between 0 and 100.", 0, 0, false},
        {false, true, "7", true, "5001", false, "Enter an integer between 0 and 5000.", 0, 0, false},
        {false, true, "999", false, "0", false, "Enter an integer between 0 and 100.", 0, 0,
         false}, // disabled too
        {false, true, "7", false, "99", true, "", 0, 0, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a model whose path is old.txt and then overwrites every field. The
        // logged path must therefore be errors.txt, which shows accept uses the edited path and
        // not the stored one.
        CLoopControl control = CLoopControl::fromSettings(0, 0, QStringLiteral("old.txt"));
        control.logErrors = c.log;
        control.logPath = QStringLiteral("errors.txt");
        control.loopContinuously = c.continuous;
        control.count = QString::fromLatin1(c.count);
        control.delayBetweenSteps = c.delay;
        control.milliseconds = QString::fromLatin1(c.ms);
        QString message;
        const bool accepted = control.accept(message);
        EXPECT_EQ(accepted, c.accepted) << c.count << " " << c.ms;
        EXPECT_EQ(message, QString::fromLatin1(c.message)) << c.count << " " << c.ms;
        // Results are read only for accepted rows.
        if (!accepted)
            continue;
        EXPECT_EQ(control.resultLoopCount(), c.loops);
        EXPECT_EQ(control.resultDelayMs(), c.delayMs);
        // An unchecked log gives an empty result path even though errors.txt is in the edit.
        EXPECT_EQ(control.resultLogPath(), c.logged ? QStringLiteral("errors.txt") : QString());
    }
}

// "Log Errors to File?" checked without a file: refused, rather than logging nowhere.
TEST(LoopControl, ALogWithoutAFileIsRefused)
{
    // Both an empty path and one of spaces only count as no file.
    for (const char* path : {"", "   "}) {
        CLoopControl control = CLoopControl::fromSettings(3, 0, QString());
        control.logErrors = true;
        control.logPath = QLatin1String(path);
        QString message;
        EXPECT_FALSE(control.accept(message)) << '"' << path << '"';
        // The refusal names LogPath as the field at fault, alongside its message.
        EXPECT_EQ(control.invalidField(), CLoopControl::Field::LogPath);
        EXPECT_EQ(message.toStdString(),
                  "Enter the file to log errors to, or clear \"Log Errors to File?\".");
    }
    CLoopControl unchecked = CLoopControl::fromSettings(3, 0, QString());
    unchecked.logErrors = false;
    QString message;
    EXPECT_TRUE(unchecked.accept(message));
    // With the check cleared, an empty path is accepted and no log path results.
    EXPECT_TRUE(unchecked.resultLogPath().isEmpty());
}

} // namespace
