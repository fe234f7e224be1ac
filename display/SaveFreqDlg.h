#pragma once

#include "link/DialogModel.h"
#include "scan/CaptureSettings.h"

#include <QStringList>

// The Data Capture Frequency dialog without its window: which scans a text capture writes (each one,
// one per period, or the average of each period) and the period, chosen from a fixed list.
class CSaveFreqDlg : public CDialogModel
{
public:
    // The combo box's entries and the seconds each stands for.
    static const QStringList& frequencyTexts();
    static qint64 frequencySeconds(int index);

    // The radio of the settings' mode (Save Each Scan for any unknown mode) and the entry whose seconds
    // equal the interval, else the first one.
    void open(const CCaptureSettings& settings);
    // The label and the combo box are of use only while a period counts.
    bool isFrequencyEnabled() const { return mode != CCaptureSettings::EachScan; }
    // OK: the checked mode and the seconds of the selected entry (300 when none is selected).
    void apply(CCaptureSettings& settings) const;

    qint32 mode = CCaptureSettings::EachScan;
    int frequencyIndex = 0; // -1: none selected
};
