#pragma once

#include <QDate>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class CQuorvel64Doc;
class QFont;
class QPaintDevice;
class QPainter;

// The one printed page of a scan window: device id, address, length and point type, the counters in a
// frame, the status text of the last poll, a rule, every point of the definition in columns like the
// screen, and the date at the foot. Positions are multiples of the printer font's average character
// width (cw) and line height (ch), in the printer's pixels from the top-left corner of the printable area.
class CScanPrintout
{
public:
    struct Metrics
    {
        int charWidth = 1;  // cw
        int lineHeight = 1; // ch
        int pageWidth = 0;  // printable area
        int pageHeight = 0;
    };

    struct Text
    {
        QPoint topLeft;
        QString text;
    };

    // The page of the document as it stands. Columns hold `rowsPerColumn` points, as the data view's
    // last drawing did; a view that never drew data (0) gives as many as fit below the rule.
    CScanPrintout(const CQuorvel64Doc& doc, int rowsPerColumn, const Metrics& metrics, const QDate& date);

    // The font's average character width and height on the device, and the device's page size.
    static Metrics measure(const QFont& font, QPaintDevice& device);
    // "Monday  06'th May  2024": English names, whatever the locale.
    static QString dateText(const QDate& date);

    // Header texts, then the status text, then one text per point in point order.
    const std::vector<Text>& texts() const { return m_texts; }
    // The frame around the counters, from its top-left to its bottom-right pixel.
    const QRect& counterFrame() const { return m_counterFrame; }
    const QLine& rule() const { return m_rule; }
    const QString& date() const { return m_date; }
    // Rows per column the data lines were laid out with.
    int rows() const { return m_rows; }

    // Draws the page with the painter's pen and font; the date is centred by its width in that font.
    void draw(QPainter& painter) const;

private:
    Metrics m_metrics;
    std::vector<Text> m_texts;
    QRect m_counterFrame;
    QLine m_rule;
    QString m_date;
    int m_rows = 1;
};
