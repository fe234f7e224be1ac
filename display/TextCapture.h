#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

class CModbusMsg;
class CQuorvel64Doc;

// Text capture of one scan window: the capture file, held open from the start of capture until it is
// switched off or the window closes, and the lines written to it after each completed scan poll. Times
// come from CClock.
class CTextCapture
{
public:
    explicit CTextCapture(CQuorvel64Doc& doc);
    ~CTextCapture();
    CTextCapture(const CTextCapture&) = delete;
    CTextCapture& operator=(const CTextCapture&) = delete;

    // After the path and the frequency have been chosen: clears the averages and creates the file at
    // capturePath, replacing an existing one. captureOn follows the outcome.
    bool start();
    // On loading a document with capture on: opens capturePath the same way without clearing anything.
    bool reopen();
    // Capture off: closes the file, captureOn = 0.
    void stop();
    bool isOpen() const { return m_file.isOpen(); }

    // Called at every completed scan poll while capture is on: folds the scan into the averages or
    // writes one line to the file.
    void onScan(const CModbusMsg& definition);

    // The capture rule without the file: at time `now`, either accumulates the scan into the document's
    // averages (returns an empty array) or returns the line to write (CR LF included) and updates
    // lastCaptureTime and the averages.
    static QByteArray captureLine(CQuorvel64Doc& doc, const CModbusMsg& definition, qint64 now);

private:
    bool openFile();

    CQuorvel64Doc& m_doc;
    QFile m_file;
};
