/*
 * Holds the text fields of a pen's range dialog. open fills them from the chart pen, and apply
 * parses them and sets the pen's range on the model.
 */
#include "display/ChartRangeDlg.h"

#include "display/ChartModel.h"

#include <QLocale>

#include <cmath>

void CChartRangeDlg::open(CChartModel& model, int pen)
{
    m_chart = &model;
    m_pen = pen;
    const CChartModel::Pen& p = model.pen(pen);
    autoRange = p.autoRange;
    // Ten significant digits keep typical limits exact as they are shown in the text fields.
    low = QString::number(p.low, 'g', 10);
    high = QString::number(p.high, 'g', 10);
}

bool CChartRangeDlg::apply(CChartModel& model, int pen, QString* error) const
{
    if (autoRange) {
        model.setAutoRange(pen);
        return true;
    }
    // The C locale with group separators rejected takes only "." as the decimal point, so input
    // such as "1,000" fails instead of being read differently.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool lowOk = false;
    bool highOk = false;
    const double l = c.toDouble(low.trimmed(), &lowOk);
    const double h = c.toDouble(high.trimmed(), &highOk);
    if (!lowOk || !highOk || !std::isfinite(l) || !std::isfinite(h)) {
        if (error)
            *error = QStringLiteral("Enter a number for each limit.");
        return false;
    }
    // The model rejects the limits when they are not in order, and the error reports that case.
    if (!model.setFixedRange(pen, l, h)) {
        if (error)
            *error = QStringLiteral("The low limit must be below the high limit.");
        return false;
    }
    return true;
}
