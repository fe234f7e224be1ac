#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>

class CModbusMsg;
class CQuorvel64Doc;

// Text capture of one scan document: the capture file, held open from the start of capture until it is
// switched off or the window closes, the lines written to it after each completed scan poll, and the
// running averages of the averaging mode. Path, mode and interval are the document's capture settings;
// times come from CClock.
class CTextCapture
{
public:
    static constexpr int Points = 2000;

    explicit CTextCapture(CQuorvel64Doc& doc);
    ~CTextCapture();
    CTextCapture(const CTextCapture&) = delete;
    CTextCapture& operator=(const CTextCapture&) = delete;

    // After the path and the frequency have been chosen: clears the averages and creates the file,
    // replacing an existing one. The document's capture is on when it could be created.
    bool start();
    // On loading a document with capture on: opens the file again and goes on writing at its end.
    bool reopen();
    // Capture off: closes the file.
    void stop();
    bool isOpen() const { return m_file.isOpen(); }

    // Called at every completed scan poll while capture is on: folds the scan into the averages or
    // writes one line to the file. False when the line could not be written whole (a full disk): capture
    // is off from then on and error() says why.
    bool onScan(const CModbusMsg& definition);
    // A line about the link in every mode, whatever the interval: "2026-12-13 10:15:02 40001: link lost
    // at 10:15:02 - reconnecting in 1 s". False as onScan when it could not be written.
    bool onLinkNote(const QString& text);
    // Why the last write failed: the path and the system's reason.
    const QString& error() const { return m_error; }

    // The capture rule without the file: at time `now`, either folds the scan into the averages
    // (returns an empty array) or returns the line to write (CR LF included) and starts a new interval.
    // A failed scan is never averaged in: its values are not the slave's.
    QByteArray captureLine(const CModbusMsg& definition, qint64 now);
    // With named points, the line start() writes first: each column's name and unit. Empty without.
    QByteArray headerLine() const;

    qint64 lastCaptureTime() const { return m_lastCaptureTime; }
    void setLastCaptureTime(qint64 seconds) { m_lastCaptureTime = seconds; }
    int samples() const { return m_samples; }
    float average(int point) const { return m_averages[point]; }

private:
    bool openFile(QIODevice::OpenMode mode);
    void clearAverages();

    CQuorvel64Doc& m_doc;
    QFile m_file;
    QString m_error;
    qint64 m_lastCaptureTime; // seconds since 1970
    std::array<float, Points> m_averages{};
    int m_samples = 0;
    qint32 m_periodFailure = 0; // the code of the period's last failed scan, 0 when none failed
};
