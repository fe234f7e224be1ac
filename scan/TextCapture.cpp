#include "scan/TextCapture.h"

#include "link/Clock.h"
#include "link/ModbusMsg.h"
#include "link/StatusText.h"
#include "link/ValueFormat.h"
#include "scan/PointText.h"
#include "scan/Quorvel64Doc.h"

#include <algorithm>

namespace {

// A value text longer than this is cut: the widest ordinary text is far shorter.
constexpr int MaxValueText = 49;

} // namespace

CTextCapture::CTextCapture(CQuorvel64Doc& doc) : m_doc(doc), m_lastCaptureTime(CClock::current().now()) {}

CTextCapture::~CTextCapture() = default;

void CTextCapture::clearAverages()
{
    m_averages.fill(0.0f);
    m_samples = 0;
    m_periodFailure = Completion::Success;
}

bool CTextCapture::openFile(QIODevice::OpenMode mode)
{
    if (m_file.isOpen())
        m_file.close();
    const QString& path = m_doc.capture().path;
    m_file.setFileName(path);
    const bool opened = !path.isEmpty() && m_file.open(QIODevice::WriteOnly | mode);
    m_doc.setCaptureOn(opened);
    return opened;
}

bool CTextCapture::start()
{
    clearAverages();
    if (!openFile(QIODevice::Truncate))
        return false;
    const QByteArray header = headerLine();
    if (!header.isEmpty() && (m_file.write(header) != header.size() || !m_file.flush())) {
        m_error = QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString());
        stop();
        return false;
    }
    return true;
}

QByteArray CTextCapture::headerLine() const
{
    if (m_doc.pointMap().isEmpty())
        return QByteArray();
    // Under the time and the block's label of the lines below, each column's name (its label where it
    // has none) and unit, quoted because names hold blanks.
    const CModbusMsg& r = m_doc.definition();
    const CPointText texts(m_doc);
    QString line = QString(20, QLatin1Char(' ')) + ValueFormat::captureLabel(r.functionCode, r.address) +
                   QStringLiteral(": ");
    for (int j = 0; j < std::min<int>(r.quantity, Points); ++j) {
        if (!texts.rawValue(j))
            continue;
        QString title = texts.name(j).isEmpty() ? texts.label(j) : texts.name(j);
        const QString unit = texts.unit(j);
        if (!unit.isEmpty() && !(m_doc.showsRawValues() && texts.info(j)->isScaled()))
            title += QStringLiteral(" [%1]").arg(unit);
        title.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        line += QStringLiteral(" \"%1\"").arg(title);
    }
    return line.toUtf8() + "\r\n";
}

bool CTextCapture::reopen()
{
    // The lines of the earlier sessions stay: opening a document never costs its capture.
    return openFile(QIODevice::Append);
}

void CTextCapture::stop()
{
    if (m_file.isOpen())
        m_file.close();
    m_doc.setCaptureOn(false);
}

bool CTextCapture::onScan(const CModbusMsg& definition)
{
    const QByteArray line = captureLine(definition, CClock::current().now());
    if (line.isEmpty() || !m_file.isOpen())
        return true;
    // Flushed at once: a line that did not reach the disk is known now, not at the end.
    if (m_file.write(line) == line.size() && m_file.flush())
        return true;
    m_error = QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString());
    stop();
    return false;
}

bool CTextCapture::onLinkNote(const QString& text)
{
    if (!m_file.isOpen())
        return true;
    const CModbusMsg& r = m_doc.definition();
    QString note = text;
    // The file is Latin-1.
    note.replace(QChar(0x2014), QLatin1Char('-'));
    QByteArray line = CClock::current()
                          .localTime(CClock::current().now())
                          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "))
                          .toLatin1();
    line += ValueFormat::captureLabel(r.functionCode, r.address).toLatin1();
    line += ": ";
    line += note.toLatin1();
    line += "\r\n";
    if (m_file.write(line) == line.size() && m_file.flush())
        return true;
    m_error = QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString());
    stop();
    return false;
}

QByteArray CTextCapture::captureLine(const CModbusMsg& r, qint64 now)
{
    const CCaptureSettings& settings = m_doc.capture();
    const int displayFormat = m_doc.display().displayFormat;
    if (settings.mode != CCaptureSettings::EachScan && now - m_lastCaptureTime < settings.intervalSeconds) {
        if (m_doc.connection() && r.completionCode == Completion::Success) {
            const int protocol = m_doc.connectionProtocol();
            const float samples = static_cast<float>(m_samples);
            for (int i = 0; i < Points; ++i) {
                float& average = m_averages[i];
                average = (samples * average + r.pointValue(i, displayFormat, protocol)) / (samples + 1.0f);
            }
            ++m_samples;
        } else if (r.completionCode != Completion::Success) {
            m_periodFailure = r.completionCode;
        }
        return QByteArray();
    }

    m_lastCaptureTime = now;
    QByteArray line =
        CClock::current().localTime(now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")).toLatin1();
    line += ValueFormat::captureLabel(r.functionCode, r.address).toLatin1();
    line += ": ";
    const int points = std::min<int>(r.quantity, Points);
    // A period in which no scan was answered has no averages: its line says why, as a failed scan
    // says it in the other modes, instead of zeros that read as values.
    const qint32 periodFailure = r.completionCode != Completion::Success ? r.completionCode : m_periodFailure;
    if (settings.mode == CCaptureSettings::RunningAverage && m_samples == 0 &&
        periodFailure != Completion::Success) {
        line += StatusText::text(periodFailure).toLatin1();
    } else if (settings.mode == CCaptureSettings::RunningAverage) {
        for (int j = 0; j < points; ++j)
            line += QString::asprintf(" %5.3f", double(m_averages[j])).toLatin1();
    } else if (r.completionCode != Completion::Success) {
        line += StatusText::text(r.completionCode).toLatin1();
    } else if (!m_doc.pointMap().isEmpty()) {
        // Named points are captured as the window shows them: scaled where they have a scale.
        const CPointText texts(
            r, displayFormat, m_doc.connectionProtocol(),
            ValueFormat::addressStyle(m_doc.display().hexAddresses, m_doc.display().protocolAddresses),
            m_doc.pointMap(), m_doc.showsRawValues());
        for (int j = 0; j < r.quantity; ++j) {
            const QString text = texts.valueText(j);
            if (!text.isEmpty())
                line += ' ' + text.left(MaxValueText).toUtf8();
        }
    } else {
        const int protocol = m_doc.connectionProtocol();
        for (int j = 0; j < r.quantity; ++j) {
            QString text = ValueFormat::valueText(r, j, displayFormat, protocol);
            text.remove(QLatin1Char('<'));
            text.remove(QLatin1Char('>'));
            line += text.left(MaxValueText).toLatin1();
        }
    }
    line += "\r\n";
    clearAverages();
    return line;
}
