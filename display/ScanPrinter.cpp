/*
 * Owns one high-resolution QPrinter that setup, print and preview all share, so choices made in
 * one dialog carry over to later jobs. Dialogs run through the prompter. CScanPrintout builds the
 * page, and the static printPage draws it; preview calls printPage each time the preview repaints.
 */
#include "display/ScanPrinter.h"

#include "display/PrintDlg.h"
#include "display/ScanPrintout.h"
#include "link/Clock.h"
#include "link/Prompter.h"
#include "scan/Quorvel64Doc.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

CScanPrinter::CScanPrinter(CPrompter& prompter)
    : m_prompter(prompter), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{}

CScanPrinter::~CScanPrinter() = default;

bool CScanPrinter::runDialog(const QString& title)
{
    // One page only: no page range, selection or current page to choose.
    CPrintDlg dlg(*m_printer, title, true);
    return m_prompter.runDialog(dlg);
}

bool CScanPrinter::setup()
{
    return runDialog(QStringLiteral("Print Setup"));
}

CScanPrinter::Outcome CScanPrinter::print(const CQuorvel64Doc& doc, int rowsPerColumn)
{
    if (!runDialog(QStringLiteral("Print")))
        return Outcome::Cancelled;
    // The job prints in m_font. It fails when the painter cannot open the printer or the printer
    // ends in its error state.
    return printPage(doc, rowsPerColumn, *m_printer, m_font) ? Outcome::Printed : Outcome::Failed;
}

QString CScanPrinter::failureText(const QPrinter& printer)
{
    // A non-empty output file name means the job went to a file, so that file is named. Otherwise
    // the printer's name is used, and an empty name gets the no-printer text.
    if (!printer.outputFileName().isEmpty())
        return QStringLiteral("The page was not printed: %1 cannot be written.")
            .arg(printer.outputFileName());
    const QString name = printer.printerName();
    return name.isEmpty()
               ? QStringLiteral("The page was not printed: no printer is available.")
               : QStringLiteral("The page was not printed: the printer %1 reported an error.").arg(name);
}

void CScanPrinter::preview(const CQuorvel64Doc& doc, int rowsPerColumn, QWidget* parent)
{
    QPrintPreviewDialog dialog(m_printer.get(), parent);
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    // The lambda holds doc by reference and this for m_font; exec() is modal, so both outlive the
    // dialog. Pages are painted on the printer Qt hands to the lambda.
    QObject::connect(
        &dialog, &QPrintPreviewDialog::paintRequested, &dialog,
        [this, &doc, rowsPerColumn](QPrinter* printer) { printPage(doc, rowsPerColumn, *printer, m_font); });
    dialog.exec();
}

bool CScanPrinter::printPage(const CQuorvel64Doc& doc, int rowsPerColumn, QPrinter& printer,
                             const QFont& font)
{
    QPainter painter;
    // begin() fails when the device cannot be opened, for instance an output file that cannot be
    // written.
    if (!painter.begin(&printer))
        return false;
    painter.setFont(font);
    painter.setPen(Qt::black);
    const CScanPrintout::Metrics metrics = CScanPrintout::measure(painter.font(), printer);
    const CClock& clock = CClock::current();
    // The date comes from the clock at drawing time, in local time, so each preview or print shows
    // the day it was drawn.
    const CScanPrintout page(doc, rowsPerColumn, metrics, clock.localTime(clock.now()).date());
    page.draw(painter);
    // Both the end() result and the printer state are checked before the page counts as printed.
    return painter.end() && printer.printerState() != QPrinter::Error;
}

QFont CScanPrinter::pageFont()
{
    // The platform's fixed-pitch font keeps point columns aligned on paper.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}
