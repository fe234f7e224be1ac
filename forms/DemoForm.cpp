/*
 * Builds the demo form as a list of items and draws the dial's face bitmap. File-local helpers
 * make a rectangle from two corners, fill in a Modbus request for slave 1, and place a text label.
 * items appends the items in drawing order, the frame first so it lies behind the values, and
 * points every polled item and trend pen at the named connection. dialFace stands alone: it paints
 * a half-circle scale onto a white square and items saves it as the dial's face when the cache
 * directory can be used.
 */
#include "forms/DemoForm.h"

#include "items/ItemDraw.h"
#include "items/MMI_BarItem.h"
#include "items/MMI_DialItem.h"
#include "items/MMI_DiscreteItem.h"
#include "items/MMI_HotTxtItem.h"
#include "items/MMI_RectItem.h"
#include "items/MMI_RegisterItem.h"
#include "items/MMI_TextEnumItem.h"
#include "items/MMI_TrendItem.h"
#include "items/MMI_TxtItem.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

constexpr quint32 kNavy = 0x800000;
constexpr quint32 kWhite = 0xFFFFFF;
constexpr quint32 kRed = 0x0000FF;
constexpr quint32 kGreen = 0x00A000;
constexpr quint32 kBlue = 0xFF0000;
constexpr quint32 kYellow = 0x00FFFF;
constexpr quint32 kGrey = 0x808080;
constexpr quint32 kDarkGrey = 0x404040;

// Both corners are inside the rectangle: box(6, 34, 250, 200) is 245 wide and 167 tall.
QRect box(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Every demo request goes to slave 1; the caller chooses the function, the address and the count.
void point(CModbusMsg& request, const QString& connection, quint8 function, quint16 address, quint16 quantity)
{
    request.connectionName = connection;
    request.slave = 1;
    request.functionCode = function;
    request.address = address;
    request.quantity = quantity;
}

void label(CFormItemList& list, int x, int y, const QString& text)
{
    auto item = std::make_unique<CMMI_TxtItem>();
    item->text = text;
    // Each label spans from x to x + 90 and from y to y + 16, whatever its text.
    item->bounds = box(x, y, x + 90, y + 16);
    list.append(std::move(item));
}

} // namespace

QImage CDemoForm::dialFace(int size)
{
    QImage face(size, size, QImage::Format_RGB32);
    face.fill(Qt::white);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2.0, size / 2.0);
    // Leaves a four-pixel margin: a size of 130 gives the centre (65, 65) and a radius of 61.
    const double radius = size / 2.0 - 4;
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(centre, radius, radius);
    // Ticks from 180 degrees (left, -1000) to 0 degrees (right, 1000).
    for (int k = 0; k <= 10; ++k) {
        // The angle runs from pi at k = 0 to 0 at k = 10 in 18-degree steps; y is negated because
        // screen y grows downward, so the ticks lie on the upper half.
        const double a = M_PI - k * M_PI / 10;
        // Ticks 0, 5 and 10 (left, top, right) are 12 pixels long, the rest 7.
        const double inner = k % 5 == 0 ? radius - 12 : radius - 7;
        p.drawLine(centre + QPointF(std::cos(a) * inner, -std::sin(a) * inner),
                   centre + QPointF(std::cos(a) * radius, -std::sin(a) * radius));
    }
    QFont font = p.font();
    // One twelfth of the size, at least 8 pixels: 130 gives 10.
    font.setPixelSize(std::max(8, size / 12));
    p.setFont(font);
    // The end values sit just below the centre at the left and right ends of the scale, and 0 near
    // the top.
    p.drawText(QRectF(4, centre.y() + 4, size / 2.0, 16), Qt::AlignLeft, QStringLiteral("-1000"));
    p.drawText(QRectF(centre.x(), centre.y() + 4, size / 2.0 - 6, 16), Qt::AlignRight,
               QStringLiteral("1000"));
    p.drawText(QRectF(0, 14, size, 16), Qt::AlignHCenter, QStringLiteral("0"));
    return face;
}

CFormItemList CDemoForm::items(const QString& connection, const QString& cache)
{
    CFormItemList list;

    // A frame around the values, drawn first.
    auto frame = std::make_unique<CMMI_RectItem>();
    frame->bounds = box(6, 34, 250, 200);
    frame->lineColor = kGrey;
    list.append(std::move(frame));

    auto title = std::make_unique<CMMI_TxtItem>();
    title->text = QStringLiteral("Demo slave: a small operator screen");
    title->textColor = kNavy;
    title->bounds = box(8, 8, 300, 24);
    list.append(std::move(title));

    // Register 1 counts seconds.
    label(list, 12, 42, QStringLiteral("Seconds:"));
    auto seconds = std::make_unique<CMMI_RegisterItem>();
    point(seconds->request, connection, PointType::HoldingRegister, 1, 1);
    seconds->bounds = box(110, 42, 160, 58);
    list.append(std::move(seconds));

    // A setpoint the slave keeps: a double-click writes it.
    label(list, 12, 66, QStringLiteral("Setpoint:"));
    auto setpoint = std::make_unique<CMMI_RegisterItem>();
    // The setpoint is register FirstSetpoint (51); the mode below uses the next one (52).
    point(setpoint->request, connection, PointType::HoldingRegister, FirstSetpoint, 1);
    setpoint->writeEnabled = 1;
    setpoint->transparent = 0;
    setpoint->backColor = kWhite;
    setpoint->textColor = kBlue;
    setpoint->bounds = box(110, 66, 160, 82);
    list.append(std::move(setpoint));

    // Coil 1 flips every other second.
    label(list, 12, 90, QStringLiteral("Coil 1:"));
    auto coil = std::make_unique<CMMI_DiscreteItem>();
    point(coil->request, connection, PointType::CoilStatus, 1, 1);
    coil->zeroText = QStringLiteral("OFF");
    coil->oneText = QStringLiteral("ON ");
    coil->textColor = kGreen;
    coil->bounds = box(110, 90, 150, 106);
    list.append(std::move(coil));

    // The next setpoint as a mode, chosen from a list by a double-click.
    label(list, 12, 114, QStringLiteral("Mode:"));
    auto mode = std::make_unique<CMMI_TextEnumItem>();
    point(mode->request, connection, PointType::HoldingRegister, FirstSetpoint + 1, 1);
    mode->entries = {
        {0, QStringLiteral("Stopped")}, {1, QStringLiteral("Running")}, {2, QStringLiteral("Fault")}};
    mode->writeEnabled = 1;
    mode->bounds = box(110, 114, 180, 130);
    list.append(std::move(mode));

    // Buttons that write the setpoint.
    const auto button = [&](int x, const QString& text, quint16 value) {
        auto hot = std::make_unique<CMMI_HotTxtItem>();
        hot->text = text;
        hot->backColor = kYellow;
        hot->borderWidth = 2;
        point(hot->request, connection, FunctionCode::WriteMultipleRegisters, FirstSetpoint, 1);
        hot->request.data[0] = value;
        hot->bounds = box(x, 150, x + 100, 174);
        ItemDrawing::fitToContent(*hot);
        list.append(std::move(hot));
    };
    button(12, QStringLiteral(" Setpoint 500 "), 500);
    button(130, QStringLiteral(" Setpoint 0 "), 0);

    // Register 5 drifts between 0 and 999.
    auto bar = std::make_unique<CMMI_BarItem>();
    point(bar->request, connection, PointType::HoldingRegister, 5, 1);
    // The 0 to 1000 scale covers register 5's drift of 0 to 999.
    bar->lowLimit = 0.0f;
    bar->highLimit = 1000.0f;
    bar->textColor = kGreen;
    bar->backColor = kWhite;
    bar->showBorder = 1;
    bar->lineWidth = 1;
    bar->borderColor = kDarkGrey;
    bar->showScaling = 1;
    bar->bounds = box(270, 44, 300, 190);
    list.append(std::move(bar));

    // Register 2 swings between -1000 and 1000.
    auto dial = std::make_unique<CMMI_DialItem>();
    point(dial->request, connection, PointType::HoldingRegister, 2, 1);
    dial->displayFormat = FormFormat::Signed;
    dial->zeroValue = -1000.0f;
    dial->fullScaleValue = 1000.0f;
    dial->needleLength = 52;
    dial->needleWidth = 3;
    dial->needleColor = kRed;
    dial->bounds = box(350, 40, 480, 170);
    // Needs a non-empty cache path that mkpath can create or find; facePath is set only when the
    // save also succeeds, otherwise the dial keeps no face.
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        const QString path = QDir(cache).filePath(QStringLiteral("demo-dial.bmp"));
        // 130 matches the dial's box, which runs from 350 to 480 across and from 40 to 170 down.
        if (dialFace(130).save(path, "BMP"))
            dial->facePath = path;
    }
    list.append(std::move(dial));

    // The last minute of registers 2 and 5, one sample a second.
    auto trend = std::make_unique<CMMI_TrendItem>();
    trend->bounds = box(10, 210, 430, 340);
    trend->timeSpan = 60;
    trend->spanInSeconds = 1;
    trend->maxPoints = 60;
    // sampleInterval() is computed from the time span fields set just above, so they must be set
    // first.
    trend->sampleCountdown = trend->sampleInterval();
    trend->showBorder = 1;
    trend->showGrid = 1;
    trend->showScaling = 1;
    trend->borderColor = kGrey;
    trend->backColor = 0x000000;
    // Only the first two pens are set; any others stay as constructed.
    CMMI_TrendItem::Pen& swing = trend->pens[0];
    swing.enabled = 1;
    point(swing.request, connection, PointType::HoldingRegister, 2, 1);
    swing.displayFormat = FormFormat::Signed;
    swing.chartLow = -1000.0f;
    swing.chartHigh = 1000.0f;
    swing.penColor = kYellow;
    swing.lineWidth = 2;
    CMMI_TrendItem::Pen& drift = trend->pens[1];
    drift.enabled = 1;
    point(drift.request, connection, PointType::HoldingRegister, 5, 1);
    // Register 5 is drawn on the same -1000 to 1000 chart as register 2, so both pens share one
    // scale.
    drift.chartLow = -1000.0f;
    drift.chartHigh = 1000.0f;
    drift.penColor = 0x00FF00;
    list.append(std::move(trend));
    return list;
}
