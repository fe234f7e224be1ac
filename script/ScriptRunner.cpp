/*
 * Drives a test script step by step or in a loop. The reader yields entries and the encoder turns
 * each into request and expected frames. sendStep wraps the request in a raw record for the sink.
 * The step ends in one of three ways: the answer returns through responseArrived, TimeoutTimer
 * fires, or linkLost is called; each path judges, records, and then calls scheduleNextLoopStep,
 * which goes through DelayTimer to nextLoopStep. m_waiting, m_sent, m_looping, m_ended and
 * m_beginState are shared by all these paths. start must run first: it shows the first entry
 * without sending it.
 */
#include "script/ScriptRunner.h"

#include "link/ModbusMsg.h"
#include "script/ScriptClock.h"
#include "script/ScriptEncoder.h"
#include "script/ScriptRequestSink.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

using Result = CScriptFrames::Result;

// Gives the bracketed failure reason for a result: empty for Passed, and for a parse error the
// reader's or encoder's text after a fixed prefix.
QString reasonFor(Result result, const QString& error)
{
    switch (result) {
    case Result::Passed:
        return QString();
    case Result::ParseError:
        return QStringLiteral("PARSING ERROR--") + error;
    case Result::UnexpectedResponse:
        return QStringLiteral("UNEXPECTED RESPONSE");
    case Result::NotSent:
        return QStringLiteral("REQUEST NOT SENT");
    }
    // Reached only for a value outside the four listed results.
    return QString();
}

} // namespace

CScriptRunner::CScriptRunner(QIODevice& script, CScriptRequestSink& sink, CScriptClock& clock,
                             QObject* parent)
    : QObject(parent), m_script(script), m_sink(sink), m_clock(clock), m_reader(script)
{
    // The clock reports each expiry by id; the destructor clears this handler before stopping both
    // timers.
    m_clock.setHandler([this](int id) { timerFired(id); });
}

CScriptRunner::~CScriptRunner()
{
    m_clock.setHandler({});
    m_clock.stopTimer(DelayTimer);
    m_clock.stopTimer(TimeoutTimer);
}

void CScriptRunner::setFraming(bool rtuFraming, bool tcp)
{
    m_rtuFraming = rtuFraming;
    m_tcp = tcp;
}

int CScriptRunner::stepTimeoutFor(qint32 connectionTimeoutMs)
{
    // Connection time-outs are at most a few minutes; the clamp keeps the product in range for any value.
    const qint64 timeout = std::clamp<qint64>(connectionTimeoutMs, 1000, 3600 * 1000);
    // Example: 3000 ms gives 2 * 3000 + 2000 = 8000 ms; 0 is raised to 1000 and gives 4000 ms, the
    // default step time-out; the cap of 3,600,000 gives 7,202,000, well within int.
    return static_cast<int>(2 * timeout + 2000);
}

void CScriptRunner::setHeadless(bool on)
{
    m_headless = on;
    m_reader.setEndOfFileEndsPass(on);
}

// Example of a failure: "\r\n<description>\r\n     TEST -- FAILED!\r\n     (UNEXPECTED RESPONSE)".
QString CScriptRunner::resultTextFor(const QString& description, Result result, const QString& error)
{
    QString text = QStringLiteral("\r\n") + description + QStringLiteral("\r\n");
    if (result == Result::Passed)
        return text + QStringLiteral("     TEST -- PASSED!");
    return text + QStringLiteral("     TEST -- FAILED!\r\n     (") + reasonFor(result, error) +
           QLatin1Char(')');
}

QString CScriptRunner::caption() const
{
    return QStringLiteral("Test Script (Entry #%1)").arg(m_entryNumber);
}

QString CScriptRunner::formatFrame(const QByteArray& frame) const
{
    return CScriptEncoder::formatFrame(frame, m_rtuFraming, m_hexDisplay);
}

QString CScriptRunner::outputText() const
{
    return formatFrame(m_frames.request);
}

QString CScriptRunner::expectedString() const
{
    return formatFrame(m_frames.expected);
}

QString CScriptRunner::inputText() const
{
    return formatFrame(m_frames.actual);
}

QString CScriptRunner::passedLabel() const
{
    return m_looping ? QStringLiteral("Passed: %1").arg(m_passed) : QString();
}

QString CScriptRunner::failedLabel() const
{
    return m_looping ? QStringLiteral("Failed: %1").arg(m_failed) : QString();
}

// Resets counters and log and rewinds the reader, then reads with stop at end marker. A script
// that opens with an end marker yields no entry and no parse error, so that case gets its own
// text.
void CScriptRunner::start()
{
    m_beginState = true;
    m_waiting = false;
    m_looping = false;
    m_ended = false;
    m_reader.rewind();
    m_passCount = m_passed = m_failed = 0;
    m_log.close();
    m_resultText.clear();
    if (!readEntry(true) && m_entry.parseError.isEmpty())
        m_entry.parseError = QStringLiteral("No Script Entry Found");
    Q_EMIT entryShown();
}

// The reader's entry is copied even on failure so that its parseError can be shown; the frames are
// reset to ParseError so the next judgement records a failure.
bool CScriptRunner::readEntry(bool stopAtEnd)
{
    const CScriptReader::Outcome outcome = m_reader.readNext(stopAtEnd);
    m_entry = m_reader.entry();
    m_entryNumber = m_reader.entryNumber();
    if (outcome == CScriptReader::Outcome::Entry) {
        takeEntry();
        return true;
    }
    m_frames = CScriptFrames();
    m_frames.result = Result::ParseError;
    return false;
}

void CScriptRunner::takeEntry()
{
    m_frames = CScriptEncoder::encode(m_entry, m_rtuFraming, m_tcp);
}

// An empty request means the encoder built no frame: the step fails as a parse error without being
// sent.
void CScriptRunner::sendStep()
{
    m_frames.actual.clear();
    if (m_frames.request.isEmpty()) {
        m_entry.parseError = QStringLiteral("Error Interpreting test entry");
        m_frames.result = Result::ParseError;
        judgeAndRecord();
        scheduleNextLoopStep();
        return;
    }
    // Only RTU or ASCII frames get the checksum spoiled; the encoded frame is changed after
    // encoding.
    if (m_entry.controlKind == CScriptEntry::ControlKind::BadChecksum && !m_tcp)
        CScriptEncoder::corruptChecksum(m_frames.request, m_rtuFraming, m_tcp);

    auto record = std::make_unique<CModbusMsg>();
    record->createRawBlock();
    std::memcpy(record->rawRequest(), m_frames.request.constData(),
                static_cast<size_t>(m_frames.request.size()));
    record->requestLength = static_cast<qint32>(m_frames.request.size());
    record->responseLength = 0;
    record->responseCapacity = CModbusMsg::RawAreaSize;
    record->kind = RequestKind::ScriptCommand;
    record->transparent = 1;
    record->connectionName = m_connectionName;
    record->completionCode = Completion::Uninitialized; // until the connection completes it

    // Waiting state, timer and m_sent are all set before submitting, because the sink may hand the
    // answer back inside submitScriptRequest.
    m_waiting = true;
    m_lastCompletionCode = Completion::Uninitialized;
    if (m_stepTimeoutMs > 0)
        m_clock.startTimer(TimeoutTimer, m_stepTimeoutMs);
    const CModbusMsg* sent = record.get();
    m_sent = sent;
    // Counts the record as away; it is taken back when the sink refuses it.
    ++m_inFlight;
    const bool taken = m_sink.submitScriptRequest(record);
    if (taken)
        return;
    --m_inFlight;
    // An answer may already have come while submitting (a request the library refused at once).
    if (m_waiting && m_sent == sent) {
        m_sent = nullptr;
        m_clock.stopTimer(TimeoutTimer);
        m_waiting = false;
        recordResult(Result::NotSent);
        scheduleNextLoopStep();
    }
}

// Every returned record lowers the in-flight count, late ones included; only the record of the
// waiting step is judged.
void CScriptRunner::responseArrived(std::unique_ptr<CModbusMsg> record)
{
    if (!record)
        return;
    m_inFlight = std::max(0, m_inFlight - 1);
    if (record.get() != m_sent || !m_waiting || m_ended)
        return; // the late answer of a step that timed out
    m_sent = nullptr;
    m_clock.stopTimer(TimeoutTimer);
    m_waiting = false;
    m_lastCompletionCode = record->completionCode;

    // The actual frame holds 512 bytes; a longer answer cannot match any expected frame.
    const int length = std::clamp(record->responseLength, 0, static_cast<int>(CModbusMsg::RawAreaSize));
    const bool tooLong = length > CScriptFrames::MaxFrameLength;
    const int kept = std::min(length, static_cast<int>(CScriptFrames::MaxFrameLength));
    m_frames.actual = record->rawResponse()
                          ? QByteArray(reinterpret_cast<const char*>(record->rawResponse()), kept)
                          : QByteArray();
    if (tooLong && m_frames.result != Result::ParseError)
        recordResult(Result::UnexpectedResponse);
    else
        judgeAndRecord();
    Q_EMIT entryShown();
    scheduleNextLoopStep();
}

void CScriptRunner::timerFired(int id)
{
    // A time-out is judged as an empty answer; m_inFlight stays up because the record may still
    // come back.
    if (id == TimeoutTimer) {
        if (!m_waiting)
            return;
        // The record may still sit in a queue; when it comes back it is let go.
        m_sent = nullptr;
        m_waiting = false;
        m_lastCompletionCode = Completion::Uninitialized;
        m_frames.actual.clear();
        judgeAndRecord();
        Q_EMIT entryShown();
        scheduleNextLoopStep();
        return;
    }
    if (id == DelayTimer) {
        // Stopped before acting, so that the next scheduleNextLoopStep starts it afresh.
        m_clock.stopTimer(DelayTimer);
        if (m_looping && !m_waiting && !m_ended)
            nextLoopStep();
    }
}

void CScriptRunner::linkLost(const QString& reason)
{
    if (!m_waiting || m_ended)
        return;
    m_sent = nullptr;
    m_clock.stopTimer(TimeoutTimer);
    m_waiting = false;
    m_lastCompletionCode = Completion::NotConnected;
    m_frames.actual.clear();
    // Kept only while judgeAndRecord runs, so that recordResult adds it to this failure's text and
    // no later step carries it.
    m_linkLost = reason.isEmpty() ? QStringLiteral("link lost") : QStringLiteral("link lost: ") + reason;
    judgeAndRecord();
    m_linkLost.clear();
    Q_EMIT entryShown();
    scheduleNextLoopStep();
}

void CScriptRunner::scheduleNextLoopStep()
{
    // Always through the timer, also without a delay, so that a run of entries that fail at once
    // does not recurse.
    if (m_looping && !m_ended)
        m_clock.startTimer(DelayTimer, m_delayMs);
}

void CScriptRunner::step()
{
    if (m_waiting || m_looping || m_ended)
        return;
    // In the begin state the entry read by start is used, and not a new one.
    if (m_beginState) {
        m_beginState = false;
        if (m_frames.result == Result::ParseError)
            judgeAndRecord();
        else
            sendStep();
        Q_EMIT entryShown();
        return;
    }
    // Later steps read without stop at end marker, so the script runs on as a ring past its end
    // marker.
    stepAfterBegin();
}

void CScriptRunner::stepAfterBegin()
{
    if (readEntry(false)) {
        sendStep();
    } else {
        judgeAndRecord();
        scheduleNextLoopStep();
    }
    Q_EMIT entryShown();
}

void CScriptRunner::nextLoopStep()
{
    // A loop count of 0 never counts passes and reads as Next does. Example: with 2, the first end
    // marker makes m_passCount 1 and reading continues past it; the second makes it 2 and the loop
    // stops.
    if (m_loopCount > 0) {
        const CScriptReader::Outcome outcome = m_reader.readNext(true);
        m_entry = m_reader.entry();
        m_entryNumber = m_reader.entryNumber();
        if (outcome == CScriptReader::Outcome::Entry) {
            takeEntry();
            sendStep();
            Q_EMIT entryShown();
            return;
        }
        if (outcome == CScriptReader::Outcome::ParseError && m_headless) {
            m_frames = CScriptFrames();
            m_frames.result = Result::ParseError;
            judgeAndRecord();
            Q_EMIT entryShown();
            // A read failure or an overlong line sends the reader back to the top: that ends the pass
            // too, or a script that fails there would be read for ever.
            if (m_reader.cursor() == 0 && !m_reader.endOfFileSeen() && ++m_passCount >= m_loopCount) {
                stopLooping();
                Q_EMIT entryShown();
                return;
            }
            scheduleNextLoopStep();
            return;
        }
        // An end marker, or an entry that cannot be read or parsed, ends the pass.
        if (++m_passCount >= m_loopCount) {
            stopLooping();
            Q_EMIT entryShown();
            return;
        }
    }
    stepAfterBegin();
}

bool CScriptRunner::startLoop(int loopCount, int delayMs, const QString& logPath)
{
    // After end() nothing starts; true keeps the caller from reporting a log error.
    if (m_ended)
        return true;
    m_passed = m_failed = 0;
    bool logOk = true;
    if (logPath.isEmpty())
        m_log.close();
    else
        logOk = m_log.open(logPath);
    m_loopCount = std::max(loopCount, 0);
    m_delayMs = std::max(delayMs, 0);
    m_looping = true;
    // A new loop counts its passes afresh, also one that goes on from an outstanding answer.
    m_passCount = 0;
    // The outstanding answer continues the loop through scheduleNextLoopStep once it is judged.
    if (m_waiting) {
        Q_EMIT entryShown();
        return logOk;
    }
    m_beginState = false;
    // Starts with the entry after the one on display.
    stepAfterBegin();
    return logOk;
}

bool CScriptRunner::runFromStart(int loopCount, int delayMs, const QString& logPath)
{
    // Outside the begin state, or while waiting, this is an ordinary loop start.
    if (!m_beginState || m_waiting)
        return startLoop(loopCount, delayMs, logPath);
    m_passed = m_failed = 0;
    bool logOk = true;
    if (logPath.isEmpty())
        m_log.close();
    else
        logOk = m_log.open(logPath);
    m_loopCount = std::max(loopCount, 0);
    m_delayMs = std::max(delayMs, 0);
    m_looping = true;
    m_passCount = 0;
    m_beginState = false;
    // The entry on display is sent first instead of being skipped.
    if (m_frames.result == Result::ParseError) {
        judgeAndRecord();
        scheduleNextLoopStep();
    } else {
        sendStep();
    }
    Q_EMIT entryShown();
    return logOk;
}

void CScriptRunner::stop()
{
    // No loop step follows, because scheduleNextLoopStep checks m_looping.
    if (!m_looping)
        return;
    stopLooping();
    Q_EMIT entryShown();
}

void CScriptRunner::stopLooping()
{
    m_looping = false;
    m_clock.stopTimer(DelayTimer);
    Q_EMIT loopFinished();
}

void CScriptRunner::end()
{
    if (m_ended)
        return;
    const bool wasLooping = m_looping;
    // From here responseArrived, linkLost, step and startLoop do nothing.
    m_ended = true;
    m_looping = false;
    m_clock.stopTimer(DelayTimer);
    m_clock.stopTimer(TimeoutTimer);
    m_log.close();
    // loopFinished is emitted only when a loop was running.
    if (wasLooping)
        Q_EMIT loopFinished();
}

void CScriptRunner::judgeAndRecord()
{
    recordResult(CScriptEncoder::judge(m_entry, m_frames, m_rtuFraming, m_tcp));
}

// Counts the result and builds its text. Only failures are written to an open log, and a failed
// write raises logFailed. Every result, passed or failed, is emitted as a step result.
void CScriptRunner::recordResult(Result result)
{
    m_frames.result = result;
    m_resultText = resultTextFor(m_entry.description, result, m_entry.parseError);
    if (result != Result::Passed && !m_linkLost.isEmpty())
        m_resultText += QStringLiteral(" (%1)").arg(m_linkLost);
    if (result == Result::Passed)
        ++m_passed;
    else
        ++m_failed;

    // Each log record holds the entry's fields and the three frames as displayed.
    if (result != Result::Passed && m_log.isOpen()) {
        CScriptLog::Record r;
        r.time = m_clock.timeOfDay();
        r.resultText = m_resultText;
        r.node = m_entry.node;
        r.functionCode = m_entry.functionCode;
        r.subFunction = m_entry.subFunction;
        r.addressValue = m_entry.addressValue;
        r.quantity = m_entry.quantity;
        r.controlCode = m_entry.controlCodeText();
        r.commandData = m_entry.commandText();
        r.expectedData = m_entry.expectedText();
        r.output = outputText();
        r.expectedString = expectedString();
        r.actual = inputText();
        if (!m_log.append(r))
            Q_EMIT logFailed(m_log.error());
    }

    CScriptStepResult step;
    step.entryNumber = m_entryNumber;
    step.description = m_entry.description;
    step.result = result;
    step.reason = reasonFor(result, m_entry.parseError);
    step.resultText = m_resultText;
    Q_EMIT resultRecorded(step);
}
