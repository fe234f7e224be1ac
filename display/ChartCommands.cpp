/*
 * Connects the chart model to the user for adding pens and exporting. Prompts, file names and
 * error messages all go through CPrompter. Every file write goes through the local save helper, so
 * a write failure is always shown with the same caption.
 */
#include "display/ChartCommands.h"

#include "display/ChartModel.h"
#include "link/AtomicFile.h"
#include "link/Prompter.h"
#include "link/ValueFormat.h"
#include "scan/Quorvel64Doc.h"

#include <QBuffer>
#include <QImage>

namespace ChartCommands {

namespace {

const QString kCaption = QStringLiteral("Chart");
const QString kFileOpenError = QStringLiteral("FILE OPEN ERROR");

// CAtomicFile writes the whole buffer at once; its error text is shown under the path.
bool save(const QString& path, const QByteArray& bytes, CPrompter& prompter)
{
    QString error;
    if (CAtomicFile::save(path, bytes, &error))
        return true;
    prompter.messageBox(path + QStringLiteral("\n") + error, kFileOpenError, CPrompter::Critical);
    return false;
}

} // namespace

bool addPoints(CChartModel& model, const CQuorvel64Doc& doc, const std::vector<int>& points,
               CPrompter& prompter)
{
    const CChartModel::AddOutcome outcome = model.addPoints(
        doc.definition(), points, doc.display().displayFormat, doc.connectionProtocol(),
        ValueFormat::addressStyle(doc.display().hexAddresses, doc.display().protocolAddresses),
        &doc.pointMap());
    const QString full = QStringLiteral("A chart holds at most %1 pens.").arg(CChartModel::MostPens);
    // Nothing usable came of the selection: the "full" message wins when any point was refused.
    // For example, two points without value and one over the limit report that the chart is full.
    if (outcome.added + outcome.alreadyCharted == 0) {
        prompter.messageBox(outcome.overLimit ? full
                                              : QStringLiteral("The selected lines show no value to chart."),
                            kCaption, CPrompter::Information);
        return false;
    }
    // Some points were added or already charted, so the call succeeds, but any refused for the
    // limit are still reported.
    if (outcome.overLimit)
        prompter.messageBox(
            full + QStringLiteral(" %1 of the selected points were not added.").arg(outcome.overLimit),
            kCaption, CPrompter::Information);
    return true;
}

bool exportCsv(const CChartModel& model, CPrompter& prompter)
{
    const QString path = prompter.saveFileName(QStringLiteral("Export Chart Data"),
                                               QStringLiteral("CSV Files (*.csv)"), QStringLiteral("*.csv"));
    // An empty path means the user cancelled, which returns false without a message.
    return !path.isEmpty() && save(path, model.csv(), prompter);
}

bool exportPng(const QImage& image, CPrompter& prompter)
{
    const QString path = prompter.saveFileName(QStringLiteral("Export Chart Picture"),
                                               QStringLiteral("PNG Files (*.png)"), QStringLiteral("*.png"));
    if (path.isEmpty())
        return false;
    QByteArray bytes;
    // The PNG is encoded into memory first, so an encoding failure never touches the file on disk.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        prompter.messageBox(path + QStringLiteral("\nThe picture could not be encoded."), kFileOpenError,
                            CPrompter::Critical);
        return false;
    }
    return save(path, bytes, prompter);
}

} // namespace ChartCommands
