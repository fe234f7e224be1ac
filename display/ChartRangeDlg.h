#pragma once

#include "link/DialogModel.h"

#include <QString>

class CChartModel;

// The value range of one chart pen: automatic, or fixed between two limits typed by the user.
class CChartRangeDlg : public CDialogModel
{
public:
    // Fields from the pen (its fixed limits even while the range is automatic); the dialog's OK sets
    // that pen's range.
    void open(CChartModel& model, int pen);
    CChartModel* chart() const { return m_chart; }
    int pen() const { return m_pen; }
    // Checks the fields and gives the pen its range. False, with the reason, when a fixed range's limits
    // are not numbers or the lower is not below the upper; the pen is then left as it was.
    bool apply(CChartModel& model, int pen, QString* error) const;

    bool autoRange = true;
    QString low;
    QString high;

private:
    CChartModel* m_chart = nullptr;
    int m_pen = 0;
};
