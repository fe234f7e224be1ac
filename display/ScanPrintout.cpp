/*
 * Lays out the page once, in the constructor, as positioned texts plus a frame and a rule, all in
 * character cells of the printer font; draw() only paints that list. measure() supplies the cell
 * and page sizes of a font on a device. The caller passes the date, so the layout reads no clock
 * and the same inputs give the same page.
 */
#include "display/ScanPrintout.h"

#include "link/ModbusTypes.h"
#include "link/StatusText.h"
#include "link/ValueFormat.h"
#include "scan/PointText.h"
#include "scan/Quorvel64Doc.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace {

// "Address: %4d" with the blanks of the four-digit field shown as zeros ("Address: 0001").
QString addressText(quint16 storedAddress)
{
    // "Address: " is 9 characters, so indexes 9 to 11 are the only places %4d can pad. Example: 1
    // gives "Address:    1", then "Address: 0001". Five-digit addresses have no blanks and stay as
    // they are.
    QString text = QString::asprintf("Address: %4d", int(storedAddress));
    for (int i = 9; i <= 11 && i < text.size(); ++i) {
        if (text[i] == QLatin1Char(' '))
            text[i] = QLatin1Char('0');
    }
    return text;
}

} // namespace

CScanPrintout::CScanPrintout(const CQuorvel64Doc& doc, int rowsPerColumn, const Metrics& metrics,
                             const QDate& date)
    : m_metrics(metrics)
{
    // Cell sizes are clamped to 1 so the row count below never divides by zero. They are stored
    // back so that draw() uses the same values.
    const int cw = std::max(1, metrics.charWidth);
    const int ch = std::max(1, metrics.lineHeight);
    m_metrics.charWidth = cw;
    m_metrics.lineHeight = ch;
    const CModbusMsg& d = doc.definition();
    // Converts a cell position to pixels: with cw 50 and ch 100, at(26, 2) is (1300, 200).
    const auto at = [cw, ch](int columns, int lines) { return QPoint(columns * cw, lines * ch); };

    m_texts.push_back({at(26, 2), QStringLiteral("Device Id: %1").arg(d.slave)});
    m_texts.push_back({at(2, 4), addressText(d.address)});
    m_texts.push_back({at(2, 5), QStringLiteral("Length: %1").arg(d.quantity)});
    m_texts.push_back({at(26, 4), QStringLiteral("MODBUS Point Type")});
    m_texts.push_back({at(26, 5), ValueFormat::pointTypeName(d.functionCode)});
    m_texts.push_back({at(47, 2), QStringLiteral("Number of Polls: %1").arg(doc.pollCount())});
    m_texts.push_back({at(47, 3), QStringLiteral("Valid Slave Responses: %1").arg(doc.responseCount())});
    m_texts.push_back({at(2, 7), StatusText::text(d.completionCode)});
    m_counterFrame = QRect(QPoint(47 * cw - 2, 2 * ch - 2), QPoint(77 * cw + 2, 4 * ch + 2));
    m_rule = QLine(2 * cw, 8 * ch, metrics.pageWidth - 2 * cw, 8 * ch);

    // Points in columns as on the screen, all of them: what does not fit is cut by the page edge.
    m_rows = rowsPerColumn > 0 ? rowsPerColumn : std::max(1, (metrics.pageHeight - 11 * ch) / ch);
    // Bit points take 12 cells and other points 18. With a point map, the column widens to the
    // longest line plus 2 cells.
    int columnWidth = (PointType::isBit(d.functionCode) ? 12 : 18) * cw;
    const int protocol = doc.connectionProtocol();
    const int format = doc.display().displayFormat;
    // Named points print as the window shows them, in columns as wide as the widest line.
    const bool named = !doc.pointMap().isEmpty();
    const CPointText texts(doc);
    std::vector<QString> lines;
    if (named) {
        for (int i = 0; i < d.quantity; ++i) {
            lines.push_back(texts.line(i));
            columnWidth = std::max(columnWidth, int(lines.back().size() + 2) * cw);
        }
    }
    int row = 0;
    int column = 0;
    // Points fill a column top to bottom, then start the next column. Example: 3 rows and 7 points
    // give columns of 3, 3 and 1.
    for (int i = 0; i < d.quantity; ++i) {
        // Without a point map, each point prints as its print label followed by its value text in
        // the document's display format.
        m_texts.push_back({QPoint(2 * cw + column * columnWidth, 9 * ch + row * ch),
                           named ? lines[size_t(i)]
                                 : ValueFormat::printLabel(d.functionCode, d.address, i) +
                                       ValueFormat::valueText(d, i, format, protocol)});
        if (++row == m_rows) {
            row = 0;
            ++column;
        }
    }
    m_date = dateText(date);
}

CScanPrintout::Metrics CScanPrintout::measure(const QFont& font, QPaintDevice& device)
{
    const QFontMetrics fm(font, &device);
    Metrics m;
    // Both sizes are clamped to 1, as in the constructor, so a degenerate font still yields a
    // usable grid.
    m.charWidth = std::max(1, fm.averageCharWidth());
    m.lineHeight = std::max(1, fm.height());
    m.pageWidth = device.width();
    m.pageHeight = device.height();
    return m;
}

QString CScanPrintout::dateText(const QDate& date)
{
    const QLocale english = QLocale::c();
    // The C locale gives English day and month names. Every day takes the same "'th" suffix and is
    // padded to two digits, so the first of a month prints as "01'th".
    return QStringLiteral("%1  %2'th %3  %4")
        .arg(english.dayName(date.dayOfWeek()))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(english.monthName(date.month()))
        .arg(date.year());
}

void CScanPrintout::draw(QPainter& painter) const
{
    // Each topLeft is the top of its line, while drawText places text by its baseline, so the
    // ascent is added to every text.
    const QFontMetrics fm = painter.fontMetrics();
    const int ascent = fm.ascent();
    for (const Text& t : m_texts) {
        // Empty texts are skipped, such as the status text of a code that has none.
        if (!t.text.isEmpty())
            painter.drawText(t.topLeft + QPoint(0, ascent), t.text);
    }
    // save and restore keep the wider pen from reaching the date drawn afterwards.
    painter.save();
    // Lines about as strong as the strokes of the text, whatever the printer's resolution.
    QPen pen = painter.pen();
    // Example: a line height of 100 pixels gives a pen 6 pixels wide.
    pen.setWidth(std::max(1, m_metrics.lineHeight / 16));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_counterFrame);
    painter.drawLine(m_rule);
    painter.restore();
    // The date is centred horizontally by its width in the painter's font and set two lines above
    // the bottom of the page.
    const int x = m_metrics.pageWidth / 2 - fm.horizontalAdvance(m_date) / 2;
    painter.drawText(QPoint(x, m_metrics.pageHeight - 2 * m_metrics.lineHeight + ascent), m_date);
}
