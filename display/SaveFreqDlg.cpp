/*
 * Converts between capture settings and the dialog model. open() turns a mode and an interval in
 * seconds into a radio choice and a combo index; apply() turns them back. kSeconds and
 * frequencyTexts() are parallel by index, so an entry added to one needs its partner in the other.
 */
#include "display/SaveFreqDlg.h"

#include <array>

namespace {

constexpr std::array<qint64, 5> kSeconds = {300, 600, 900, 1800, 3600};

} // namespace

const QStringList& CSaveFreqDlg::frequencyTexts()
{
    static const QStringList texts = {
        QStringLiteral("5 Minutes"),  QStringLiteral("10 Minutes"), QStringLiteral("15 Minutes"),
        QStringLiteral("30 Minutes"), QStringLiteral("60 Minutes"),
    };
    return texts;
}

qint64 CSaveFreqDlg::frequencySeconds(int index)
{
    if (index < 0 || index >= int(kSeconds.size()))
        return kSeconds[0];
    return kSeconds[std::size_t(index)];
}

void CSaveFreqDlg::open(const CCaptureSettings& settings)
{
    mode =
        settings.mode == CCaptureSettings::SelectedScans || settings.mode == CCaptureSettings::RunningAverage
            ? settings.mode
            : qint32(CCaptureSettings::EachScan);
    frequencyIndex = 0;
    // Example: an interval of 900 gives index 2. An interval of 120 matches nothing and leaves
    // index 0, which apply() writes back as 300.
    for (std::size_t i = 0; i < kSeconds.size(); ++i) {
        if (kSeconds[i] == settings.intervalSeconds)
            frequencyIndex = int(i);
    }
}

void CSaveFreqDlg::apply(CCaptureSettings& settings) const
{
    settings.mode = mode;
    settings.intervalSeconds = frequencySeconds(frequencyIndex);
}
