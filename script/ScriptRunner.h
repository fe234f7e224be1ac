#pragma once

#include "link/ModbusTypes.h"
#include "script/ScriptEntry.h"
#include "script/ScriptFrames.h"
#include "script/ScriptLog.h"
#include "script/ScriptReader.h"
#include "script/ScriptStepResult.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class CModbusMsg;
class CScriptClock;
class CScriptRequestSink;
class QIODevice;

// Runs a test script one step at a time or in a loop: reads an entry, sends its request frame as a
// raw-frame record, judges the answer, counts and logs the result. It holds all the state of the
// script dialog; a window only shows it and forwards the buttons.
//
// One step is outstanding at a time. A step whose request is refused fails at once as not sent; a
// step whose answer does not come within the step time-out is judged as if no answer had come, and its
// record, when it comes back late, is let go.
class CScriptRunner : public QObject
{
    Q_OBJECT

public:
    enum TimerId
    {
        DelayTimer = 1,   // the pause between loop steps, and the hand-off to the next one
        TimeoutTimer = 2, // the way out for a step whose answer never comes
    };

    // The script device must be open for reading and seekable; device, sink and clock must outlive the
    // runner.
    CScriptRunner(QIODevice& script, CScriptRequestSink& sink, CScriptClock& clock,
                  QObject* parent = nullptr);
    ~CScriptRunner() override;

    // Framing of the connection: binary frames for RTU or TCP, ASCII otherwise.
    void setFraming(bool rtuFraming, bool tcp);
    // Byte lists in hexadecimal (else decimal), as DisplayFormat::showsBytesInHex says for the window.
    void setHexDisplay(bool hex) { m_hexDisplay = hex; }
    void setConnectionName(const QString& name) { m_connectionName = name; }
    // How long a step waits for its answer; 0 waits for ever.
    void setStepTimeout(int ms) { m_stepTimeoutMs = ms; }
    // The step time-out for a connection with that answer time-out. The library answers every request
    // within the connection's time-out (a retry included); the runner's own limit is only the way out
    // should an answer never be delivered, so it lies well beyond: twice the time-out (at least 1 s)
    // and 2 s more.
    static int stepTimeoutFor(qint32 connectionTimeoutMs);
    // Headless runs: the end of the file also ends a pass, and an entry that cannot be read or parsed
    // in a counted loop is recorded as failed instead of ending the pass.
    void setHeadless(bool on);

    // Opening: reads the first entry (stop at end marker) and shows it; nothing is sent.
    void start();
    // The step button ("Begin", then "Next"); ignored while waiting.
    void step();
    // The loop button when it reads "Loop", after the loop dialog's OK: `loopCount` 0 loops without
    // end, `delayMs` 0 means no pause, an empty `logPath` closes the log. Returns false when the log
    // cannot be created (the loop runs without one).
    bool startLoop(int loopCount, int delayMs, const QString& logPath);
    // Headless: a loop that starts with the entry on display (entry 1) instead of the one after it.
    bool runFromStart(int loopCount, int delayMs, const QString& logPath);
    // The loop button when it reads "Stop". An outstanding answer is still judged.
    void stop();
    // A record this runner submitted, back with its answer; only the one of the step on display is
    // judged.
    void responseArrived(std::unique_ptr<CModbusMsg> record);
    // The connection was lost while a step waits for its answer: the step fails now, with the link's
    // reason (may be empty) in its result, instead of waiting for its time-out. Nothing happens when no
    // step waits.
    void linkLost(const QString& reason);
    // The end of the dialog: no further step, the log is closed, later answers are ignored.
    void end();

    // State and box texts for the window.
    bool isWaiting() const { return m_waiting; }
    bool isLooping() const { return m_looping; }
    bool isBeginState() const { return m_beginState; }
    bool isEnded() const { return m_ended; }
    int passed() const { return m_passed; }
    int failed() const { return m_failed; }
    int passCount() const { return m_passCount; }
    int loopCount() const { return m_loopCount; }
    int delayMs() const { return m_delayMs; }
    QString logPath() const { return m_log.path(); }
    // Records sent and not yet back (a timed-out step's record may still come).
    bool hasOutstandingRecords() const { return m_inFlight > 0; }

    // Completion code of the last answer taken (uninitialized when none has come yet).
    qint32 lastCompletionCode() const { return m_lastCompletionCode; }

    int entryNumber() const { return m_entryNumber; }
    const CScriptEntry& entry() const { return m_entry; }
    const CScriptFrames& frames() const { return m_frames; }
    QString caption() const;
    QString stepButtonText() const { return m_beginState ? QStringLiteral("Begin") : QStringLiteral("Next"); }
    QString loopButtonText() const { return m_looping ? QStringLiteral("Stop") : QStringLiteral("Loop"); }
    bool stepEnabled() const { return !m_looping; }
    QString outputText() const;
    QString expectedString() const;
    QString inputText() const;
    QString resultText() const { return m_resultText; }
    QString passedLabel() const;
    QString failedLabel() const;

    // The open-file dialog of "Run Script": its initial file name and its filter.
    static QString scriptFileName() { return QStringLiteral("*.csv"); }
    static QString scriptFileFilter()
    {
        return QStringLiteral(
            "Comma Delimited (*.csv) | *.csv | Text Files (*.txt) | *.txt | All Files (*.*) | *.* ||");
    }

    // The result text of a step, as the result box shows it.
    static QString resultTextFor(const QString& description, CScriptFrames::Result result,
                                 const QString& error);

Q_SIGNALS:
    // The entry on display changed (or its frames did).
    void entryShown();
    // A step was judged (or failed before it was sent).
    void resultRecorded(const CScriptStepResult& result);
    // Looping ended: by Stop, by the end of a counted loop, or by end().
    void loopFinished();
    // A failure record could not be written to the log (a full disk): the log is closed. `message`
    // names the file and the reason.
    void logFailed(const QString& message);

private:
    void timerFired(int id);
    // Reads with or without stop at end marker; false when no entry resulted.
    bool readEntry(bool stopAtEnd);
    void takeEntry();
    void sendStep();
    void stepAfterBegin();
    void nextLoopStep();
    void scheduleNextLoopStep();
    void judgeAndRecord();
    void recordResult(CScriptFrames::Result result);
    void stopLooping();
    QString formatFrame(const QByteArray& frame) const;

    QIODevice& m_script;
    CScriptRequestSink& m_sink;
    CScriptClock& m_clock;
    CScriptReader m_reader;
    CScriptLog m_log;

    QString m_connectionName;
    bool m_rtuFraming = true;
    bool m_tcp = false;
    bool m_hexDisplay = true;
    bool m_headless = false;
    int m_stepTimeoutMs = stepTimeoutFor(0);

    CScriptEntry m_entry;
    CScriptFrames m_frames;
    int m_entryNumber = 0;
    QString m_resultText;
    QString m_linkLost; // the step failed because the link was lost: why

    bool m_beginState = true;
    bool m_waiting = false;
    bool m_looping = false;
    bool m_ended = false;
    int m_loopCount = 0;
    int m_delayMs = 0;
    int m_passCount = 0;
    int m_passed = 0;
    int m_failed = 0;
    qint32 m_lastCompletionCode = Completion::Uninitialized;

    // The record of the step on display while it is away: compared with records that come back, never
    // read through.
    const CModbusMsg* m_sent = nullptr;
    int m_inFlight = 0;
};
