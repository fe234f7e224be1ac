/*
 * Runs the scan window's file commands: export the traffic ring, import and export a register map,
 * and start or stop text capture. Each command asks the prompter for the path, so file choosers,
 * the frequency dialog and messages can be replaced; an empty path means cancelled and returns
 * false with nothing shown. Failures are reported through the prompter before false is returned.
 * The static can* functions give the state in which each command may run.
 */
#include "display/DisplayCommands.h"

#include "display/RegisterMapCsv.h"
#include "display/SaveFreqDlg.h"
#include "link/Prompter.h"
#include "link/ValueFormat.h"
#include "scan/PointText.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"

namespace {

// Both file choosers start with this name, which the chooser takes as a pattern.
const QString kInitialName = QStringLiteral("*.txt");
const QString kFileOpenError = QStringLiteral("FILE OPEN ERROR");

} // namespace

CDisplayCommands::CDisplayCommands(CPrompter& prompter) : m_prompter(prompter) {}

bool CDisplayCommands::exportTraffic(const CQuorvel64Doc& doc)
{
    const QString path =
        m_prompter.saveFileName(QStringLiteral("Export Traffic Data"), QString(), kInitialName);
    if (path.isEmpty())
        return false;
    QString error;
    // The traffic is written in the display format and link the window shows; on failure the
    // reason is shown below the path.
    if (doc.traffic().exportToFile(path, doc.display().displayFormat, doc.connectionProtocol(), &error))
        return true;
    m_prompter.messageBox(path + QStringLiteral("\n") + error, kFileOpenError, CPrompter::Critical);
    return false;
}

namespace {

const QString kMapFilter = QStringLiteral("Register maps (*.csv);;All Files (*)");

// The reader checks rows, and the writer writes them, against the window's own block and address
// style, so the file's addresses match the ones on screen.
CRegisterMapCsv::Block blockOf(const CQuorvel64Doc& doc)
{
    const CModbusMsg& d = doc.definition();
    return {d.functionCode, d.address, d.quantity,
            ValueFormat::addressStyle(doc.display().hexAddresses, doc.display().protocolAddresses)};
}

} // namespace

bool CDisplayCommands::canUseRegisterMap(const CQuorvel64Doc& doc)
{
    return !doc.isCustomForm() && doc.definition().quantity > 0;
}

bool CDisplayCommands::importRegisterMap(CQuorvel64Doc& doc)
{
    const QString path =
        m_prompter.openFileName(QStringLiteral("Import Register Map"), kMapFilter, QString());
    if (path.isEmpty())
        return false;
    const CRegisterMapCsv::Result read = CRegisterMapCsv::readFile(path, blockOf(doc));
    if (!read.ok) {
        QString text = QStringLiteral("The register map was not applied.\n%1\n\n").arg(path);
        text += read.errors.join(QLatin1Char('\n'));
        // The reader stops collecting at MaxErrors, so a full list may leave bad rows unreported.
        if (read.errors.size() >= CRegisterMapCsv::MaxErrors)
            text += QStringLiteral("\n(and perhaps more)");
        m_prompter.messageBox(text, QStringLiteral("Import Register Map"), CPrompter::Critical);
        return false;
    }
    // The document's map is replaced only when every row was read.
    doc.setPointMap(read.map);
    return true;
}

bool CDisplayCommands::exportRegisterMap(const CQuorvel64Doc& doc)
{
    const QString path =
        m_prompter.saveFileName(QStringLiteral("Export Register Map"), kMapFilter, QStringLiteral("*.csv"));
    if (path.isEmpty())
        return false;
    const CPointText texts(doc);
    QList<qint64> addresses;
    for (int i = 0; i < doc.definition().quantity; ++i) {
        // A point is written when it has a raw value or info, so points that show nothing are left
        // out of the file.
        if (texts.rawValue(i) || texts.info(i))
            addresses.append(texts.address(i));
    }
    QString error;
    if (CRegisterMapCsv::writeFile(path, CRegisterMapCsv::write(doc.pointMap(), blockOf(doc), addresses),
                                   &error))
        return true;
    m_prompter.fileError(QStringLiteral("Export Register Map"), path, error);
    return false;
}

bool CDisplayCommands::startCapture(CScanCycle& cycle)
{
    CQuorvel64Doc& doc = cycle.document();
    const QString path = m_prompter.saveFileName(QStringLiteral("Text Capture"), QString(), kInitialName);
    if (path.isEmpty())
        return false;

    // A copy of the document's settings, so a cancelled chooser leaves them untouched.
    CCaptureSettings settings = doc.capture();
    settings.path = path;
    CSaveFreqDlg dlg;
    dlg.open(settings);
    // A cancelled frequency dialog keeps mode and period; capture starts all the same.
    if (m_prompter.runDialog(dlg))
        dlg.apply(settings);
    // The settings are stored with on cleared, before the cycle is asked to open the file.
    settings.on = 0;
    doc.setCaptureSettings(settings);

    if (cycle.startCapture())
        return true;
    // Only the path is shown, not a reason.
    m_prompter.messageBox(path, kFileOpenError, CPrompter::Critical);
    return false;
}

void CDisplayCommands::stopCapture(CScanCycle& cycle)
{
    cycle.stopCapture();
}

bool CDisplayCommands::canStartCapture(const CQuorvel64Doc& doc, bool hasDataView)
{
    return hasDataView && !doc.capture().on;
}

bool CDisplayCommands::canStopCapture(const CQuorvel64Doc& doc, bool hasDataView)
{
    return hasDataView && doc.capture().on;
}
