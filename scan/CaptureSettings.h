#pragma once

#include <QString>

// A scan document's text capture as its file keeps it: whether it runs, into which file, and how
// often a scan is written.
struct CCaptureSettings
{
    enum Mode : qint32
    {
        EachScan = 0,
        SelectedScans = 1,  // one scan per interval
        RunningAverage = 2, // the average of the scans of each interval
    };

    QString path;
    qint32 on = 0;
    qint64 intervalSeconds = 0; // stored as 32 bits
    qint32 mode = EachScan;

    bool operator==(const CCaptureSettings& other) const = default;
};
