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

void clearAverages(CQuorvel64Doc& doc)
{
    doc.captureAverages.fill(0.0f);
    doc.captureSamples = 0;
}

} // namespace

CTextCapture::CTextCapture(CQuorvel64Doc& doc) : m_doc(doc) {}

CTextCapture::~CTextCapture() = default;

bool CTextCapture::openFile()
{
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(m_doc.capturePath);
    const bool opened =
        !m_doc.capturePath.isEmpty() && m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    m_doc.captureOn = opened ? 1 : 0;
    return opened;
}

bool CTextCapture::start()
{
    clearAverages(m_doc);
    return openFile();
}

bool CTextCapture::reopen()
{
    return openFile();
}

void CTextCapture::stop()
{
    if (m_file.isOpen())
        m_file.close();
    m_doc.captureOn = 0;
}

void CTextCapture::onScan(const CModbusMsg& definition)
{
    const QByteArray line = captureLine(m_doc, definition, CClock::current().now());
    if (!line.isEmpty() && m_file.isOpen()) {
        m_file.write(line);
        m_file.flush();
    }
}

QByteArray CTextCapture::captureLine(CQuorvel64Doc& doc, const CModbusMsg& r, qint64 now)
{
    if (doc.captureMode != 0 && now - doc.lastCaptureTime < doc.captureInterval) {
        if (doc.connection()) {
            const int protocol = doc.connectionProtocol();
            const float samples = static_cast<float>(doc.captureSamples);
            for (int i = 0; i < CQuorvel64Doc::CapturePoints; ++i) {
                float& average = doc.captureAverages[i];
                average =
                    (samples * average + r.pointValue(i, doc.displayFormat, protocol)) / (samples + 1.0f);
            }
            ++doc.captureSamples;
        }
        return QByteArray();
    }

    doc.lastCaptureTime = now;
    QByteArray line =
        CClock::current().localTime(now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")).toLatin1();
    line += ValueFormat::captureLabel(r.functionCode, r.address).toLatin1();
    line += ": ";
    const int points = std::min<int>(r.quantity, CQuorvel64Doc::CapturePoints);
    if (doc.captureMode == 2) {
        for (int j = 0; j < points; ++j)
            line += QString::asprintf(" %5.3f", double(doc.captureAverages[j])).toLatin1();
    } else if (r.completionCode != 0) {
        line += StatusText::text(r.completionCode).toLatin1();
    } else {
        const int protocol = doc.connectionProtocol();
        for (int j = 0; j < r.quantity; ++j) {
            QString text = ValueFormat::valueText(r, j, doc.displayFormat, protocol);
            text.remove(QLatin1Char('<'));
            text.remove(QLatin1Char('>'));
            line += text.left(MaxValueText).toLatin1();
        }
    }
    line += "\r\n";
    clearAverages(doc);
    return line;
}
