/*
 * Writes Latin-1 lines to the document's capture file, each starting with the local time and the
 * point label. onScan runs once per poll. captureLine decides from the mode and the time since the
 * last line whether to write now, or only to fold the scan into running averages and remember a
 * failure. Opening and stopping the file also set the document's capture-on flag. A failed write
 * or flush stores m_error and stops the capture.
 */
#include "display/TextCapture.h"

#include "display/StatusText.h"
#include "display/ValueFormat.h"
#include "link/ModbusMsg.h"
#include "scan/Clock.h"
#include "scan/Quorvel64Doc.h"

#include <algorithm>

namespace {

// A value text longer than this is cut: the widest ordinary text is far shorter.
constexpr int MaxValueText = 49;

} // namespace

// The first period is timed from construction.
CTextCapture::CTextCapture(CQuorvel64Doc& doc) : m_doc(doc), m_lastCaptureTime(CClock::current().now()) {}

CTextCapture::~CTextCapture() = default;

void CTextCapture::clearAverages()
{
    // Runs after every line written, so each period averages only its own scans.
    m_averages.fill(0.0f);
    m_samples = 0;
    m_periodFailure = Completion::Success;
}

bool CTextCapture::openFile(QIODevice::OpenMode mode)
{
    // An open file is closed first, so a later start or reopen can switch to a new path.
    if (m_file.isOpen())
        m_file.close();
    const QString& path = m_doc.capture().path;
    m_file.setFileName(path);
    // An empty path never opens. The document's capture flag always follows the real open state.
    const bool opened = !path.isEmpty() && m_file.open(QIODevice::WriteOnly | mode);
    m_doc.setCaptureOn(opened);
    return opened;
}

bool CTextCapture::start()
{
    clearAverages();
    return openFile(QIODevice::Truncate);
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
    // A scan that writes nothing, or a capture that is off, is not an error.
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
    // Example: with an interval of 300 and the last line written at clock value 1000, a scan at
    // 1200 is only averaged, while one at 1300 writes a line.
    if (settings.mode != CCaptureSettings::EachScan && now - m_lastCaptureTime < settings.intervalSeconds) {
        // Only answered scans on a connection feed the averages. A failure is remembered so that
        // an empty period can say why it is empty.
        if (m_doc.connection() && r.completionCode == Completion::Success) {
            const int protocol = m_doc.connectionProtocol();
            const float samples = static_cast<float>(m_samples);
            for (int i = 0; i < Points; ++i) {
                float& average = m_averages[i];
                // Incremental mean. Example: an average of 2 over 3 samples, with a new value of
                // 6, becomes (3 * 2 + 6) / 4 = 3.
                average = (samples * average + r.pointValue(i, displayFormat, protocol)) / (samples + 1.0f);
            }
            ++m_samples;
        } else if (r.completionCode != Completion::Success) {
            m_periodFailure = r.completionCode;
        }
        return QByteArray();
    }

    // Each written line restarts the period. In Each Scan mode every scan reaches this point.
    m_lastCaptureTime = now;
    QByteArray line =
        CClock::current().localTime(now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")).toLatin1();
    line += ValueFormat::captureLabel(r.functionCode, r.address).toLatin1();
    line += ": ";
    // The averages array holds Points entries, so averaged lines carry at most that many values.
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
    } else {
        const int protocol = m_doc.connectionProtocol();
        for (int j = 0; j < r.quantity; ++j) {
            QString text = ValueFormat::valueText(r, j, displayFormat, protocol);
            text.remove(QLatin1Char('<'));
            text.remove(QLatin1Char('>'));
            // Each value text is cut to MaxValueText characters before it joins the line.
            line += text.left(MaxValueText).toLatin1();
        }
    }
    line += "\r\n";
    // Clears the averages after every written line, in every mode, so the next period starts from
    // nothing.
    clearAverages();
    return line;
}
