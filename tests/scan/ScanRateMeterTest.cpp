/*
 * Checks that the scan-rate meter, fed a made-up stream of issued and completed polls, says
 * whether a scan rate was met and, if not, which cause it blames. A helper replays polls at a
 * fixed spacing and asks for one verdict at the end. A table test maps spacing, round trip,
 * requests queued ahead and poll delay to a reason. The other tests pin the wording of the text,
 * and the silence at the start and after a reset.
 */
#include "scan/ScanRateMeter.h"

#include <gtest/gtest.h>

namespace {

using Reason = CScanRateMeter::Reason;

// Polls that go out every `everyMs` (or as soon as the last one is back, when that is later), each
// with `ahead` requests before it, coming back `roundTripMs` later, for `forMs`.
CScanRateMeter::Verdict run(int scanRateMs, int everyMs, int roundTripMs, int ahead, int pollDelayMs,
                            int forMs = 10'000)
{
    // Each call uses a fresh meter, and time starts at 1000 ms rather than 0, so every case is
    // judged on 10 s of history.
    CScanRateMeter meter;
    qint64 t = 1000;
    const qint64 end = t + forMs;
    while (t < end) {
        meter.pollIssued(t, ahead);
        meter.pollCompleted(t + roundTripMs);
        // Taking the larger of the two keeps one poll outstanding at a time. With everyMs 100 and
        // roundTripMs 255 the polls go out 255 ms apart, about 3.9 per second, which is what the
        // rate test expects.
        t += std::max(everyMs, roundTripMs);
    }
    // The verdict is asked at the time just past the last poll, with the rate wanted and the
    // connection's poll delay.
    return meter.verdict(t, scanRateMs, pollDelayMs);
}

} // namespace

TEST(ScanRateMeter, NamesTheCauseOfAShortfall)
{
    struct Case
    {
        const char* what;
        int scanRateMs, everyMs, roundTripMs, ahead, pollDelayMs;
        Reason reason;
    };
    // Queued requests (ahead) combined with a poll delay that explains the lag give PollDelay.
    // Queued requests without a delay give Shared. One slow request at a time gives SlowAnswers,
    // even with a 10 ms delay. A scan rate of 0 is never blamed.
    const std::vector<Case> cases = {
        {"met at 1 s", 1000, 1000, 5, 0, 0, Reason::None},
        {"met within the timer's jitter", 100, 105, 5, 0, 0, Reason::None},
        {"as fast as possible is always met", 0, 300, 300, 0, 250, Reason::None},
        {"one window behind the 250 ms poll delay", 100, 100, 255, 0, 250, Reason::PollDelay},
        {"ten windows behind the poll delay", 1000, 1000, 2550, 9, 250, Reason::PollDelay},
        {"ten windows without a delay on a slow slave", 100, 100, 400, 9, 0, Reason::Shared},
        {"one window on a slow slave", 100, 100, 400, 0, 0, Reason::SlowAnswers},
        {"a small delay is not the cause", 100, 100, 400, 0, 10, Reason::SlowAnswers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto v = run(c.scanRateMs, c.everyMs, c.roundTripMs, c.ahead, c.pollDelayMs);
        EXPECT_EQ(v.reason, c.reason);
        // The text must be empty exactly when no reason is given, so a met rate prints nothing.
        EXPECT_EQ(CScanRateMeter::text(v).isEmpty(), c.reason == Reason::None);
    }
}

TEST(ScanRateMeter, TextSaysTheRateAchievedAndWhy)
{
    const auto v = run(100, 100, 255, 0, 250);
    // Polls 255 ms apart make 1000 / 255, about 3.92 per second; the tolerance covers the edges of
    // the 10 s window.
    EXPECT_NEAR(v.achievedPerSecond, 1000.0 / 255, 0.3);
    EXPECT_EQ(
        CScanRateMeter::text(v),
        QStringLiteral("** Scan rate not met: %1 of 10.0 polls/s, poll delay 250 ms on the connection **")
            .arg(v.achievedPerSecond, 0, 'f', 1));
    // Polls 400 ms apart give 2.5 polls/s against the 10.0 that a 100 ms scan rate asks for.
    EXPECT_EQ(CScanRateMeter::text(run(100, 100, 400, 0, 0)),
              QStringLiteral("** Scan rate not met: 2.5 of 10.0 polls/s, answers take 400 ms **"));
}

TEST(ScanRateMeter, NothingIsSaidBeforeTheFirstSecondsOrAfterAReset)
{
    CScanRateMeter meter;
    meter.pollIssued(0, 0);
    meter.pollCompleted(500);
    // One completed poll in the first second is too little history for any verdict.
    EXPECT_EQ(meter.verdict(1000, 100, 250).reason, Reason::None) << "too early to tell";
    meter.pollIssued(600, 0);
    // The poll issued at 600 never completes, so at 3000 it has been out 2400 ms and the achieved
    // rate reads 0.0.
    EXPECT_EQ(CScanRateMeter::text(meter.verdict(3000, 100, 250)),
              QStringLiteral("** Scan rate not met: 0.0 of 10.0 polls/s, answers take 2400 ms **"))
        << "a poll that does not come back";
    meter.reset();
    // After reset the same time gives no verdict, so the old polls are forgotten.
    EXPECT_EQ(meter.verdict(3000, 100, 250).reason, Reason::None);
}
