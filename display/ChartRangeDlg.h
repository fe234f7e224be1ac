#pragma once

#include <QString>

class CChartModel;

// The value range of one chart pen: automatic, or fixed between two limits typed by the user.
class CChartRangeDlg
{
public:
    // Fields from the pen (its fixed limits even while the range is automatic).
    void open(const CChartModel& model, int pen);
    // Checks the fields and gives the pen its range. False, with the reason, when a fixed range's limits
    // are not numbers or the lower is not below the upper; the pen is then left as it was.
    bool apply(CChartModel& model, int pen, QString* error) const;

    bool autoRange = true;
    QString low;
    QString high;
};
