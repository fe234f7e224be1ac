/*
 * Edits one trend pen through a private copy. Clicks and format choices change only m_copy.
 * apply() checks the point, chart limits and line width before writing them into the copy.
 * commit() copies the result onto the real pen, and the caller calls it only after a confirmed
 * run.
 */
#include "forms/TrndSrcDlg.h"

#include "link/ModbusTypes.h"

namespace {
constexpr qint64 kWidestLine = 1000;
} // namespace

CTrndSrcDlg::CTrndSrcDlg(const CPropertyContext& context, CMMI_TrendItem::Pen& pen, int number)
    : CPropertyDlg(context), m_pen(pen), m_copy(pen), m_number(number)
{
    addCheck(EnabledId, QStringLiteral("Enabled"), pen.enabled != 0);
    addConnection(pen.request.connectionName);
    addPointType(HoldingRegisterId, QStringLiteral("HOLDING REGISTER"), PointType::HoldingRegister,
                 InputRegisterId, QStringLiteral("INPUT REGISTER"), pen.request.functionCode);
    addPoint(pen.request);
    addFormat(formatTexts(), pen.displayFormat);
    const QString chart = QStringLiteral("Chart Limits");
    addEdit(ChartHighId, QStringLiteral("Chart High Limit:"), decimalText(pen.chartHigh), chart);
    addEdit(ChartLowId, QStringLiteral("Chart Low Limit:"), decimalText(pen.chartLow), chart);
    addButton(PenColourId, QStringLiteral("Pen Color"));
    addEdit(LineWidthId, QStringLiteral("Line Width:"), QString::number(pen.lineWidth));
}

void CTrndSrcDlg::clicked(int id)
{
    switch (id) {
    case PenColourId:
        chooseColour(m_copy.penColor);
        break;
    case RangeId:
        editRange(m_copy);
        break;
    default:
        break;
    }
}

void CTrndSrcDlg::selected(int id)
{
    if (id == FormatId && current(FormatId) >= 0)
        m_copy.displayFormat = current(FormatId);
    // Runs for any selection, not just the format, so the range button follows the copy's format
    // after every change.
    updateRangeButton();
}

bool CTrndSrcDlg::apply()
{
    CModbusMsg point = m_copy.request;
    float high = 0.0f;
    float low = 0.0f;
    qint64 lineWidth = 0;
    if (!readPoint(point) || !readDecimal(ChartHighId, high) || !readDecimal(ChartLowId, low) ||
        !readInteger(LineWidthId, 0, kWidestLine, lineWidth))
        return false;
    m_copy.enabled = isChecked(EnabledId) ? 1 : 0;
    m_copy.request.connectionName = chosenConnection();
    m_copy.request.slave = point.slave;
    m_copy.request.address = point.address;
    m_copy.request.functionCode = quint8(chosenFunction());
    // The register count follows the copy's display format, as selected() left it.
    m_copy.request.quantity = quint16(FormFormat::registerCount(m_copy.displayFormat));
    m_copy.chartHigh = high;
    m_copy.chartLow = low;
    m_copy.lineWidth = qint32(lineWidth);
    return true;
}

void CTrndSrcDlg::commit()
{
    // The samples taken meanwhile stay with the pen.
    const QList<float> samples = m_pen.samples;
    // Copying the whole pen would bring back the samples the copy held when the dialog opened.
    // Saving and restoring them keeps the newer ones.
    m_pen = m_copy;
    m_pen.samples = samples;
}
