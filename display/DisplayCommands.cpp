#include "display/DisplayCommands.h"

#include "link/Prompter.h"
#include "display/SaveFreqDlg.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"

namespace {

// Both file choosers start with this name, which the chooser takes as a pattern.
const QString kInitialName = QStringLiteral("*.txt");
const QString kFileOpenError = QStringLiteral("FILE OPEN ERROR");

} // namespace

CDisplayCommands::CDisplayCommands(CPrompter& prompter, FrequencyDialog frequencyDialog)
    : m_prompter(prompter), m_frequencyDialog(std::move(frequencyDialog))
{}

bool CDisplayCommands::exportTraffic(const CQuorvel64Doc& doc)
{
    const QString path =
        m_prompter.saveFileName(QStringLiteral("Export Traffic Data"), QString(), kInitialName);
    if (path.isEmpty())
        return false;
    QString error;
    if (doc.traffic().exportToFile(path, doc.display().displayFormat, doc.connectionProtocol(), &error))
        return true;
    m_prompter.messageBox(path + QStringLiteral("\n") + error, kFileOpenError, CPrompter::Critical);
    return false;
}

bool CDisplayCommands::startCapture(CScanCycle& cycle)
{
    CQuorvel64Doc& doc = cycle.document();
    const QString path = m_prompter.saveFileName(QStringLiteral("Text Capture"), QString(), kInitialName);
    if (path.isEmpty())
        return false;

    CCaptureSettings settings = doc.capture();
    settings.path = path;
    CSaveFreqDlg dlg;
    dlg.open(settings);
    // A cancelled frequency dialog keeps mode and period; capture starts all the same.
    if (m_frequencyDialog && m_frequencyDialog(dlg))
        dlg.apply(settings);
    settings.on = 0;
    doc.setCaptureSettings(settings);

    if (cycle.startCapture())
        return true;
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
