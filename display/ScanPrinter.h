#pragma once

#include <QFont>

#include <memory>

class CPrompter;
class CQuorvel64Doc;
class QPrinter;
class QWidget;

// Printing of scan windows: the application's printer, which Print Setup chooses and every print job
// and preview uses, the print dialog before a job (through the prompter), and the page of CScanPrintout
// on the printer.
class CScanPrinter
{
public:
    explicit CScanPrinter(CPrompter& prompter);
    ~CScanPrinter();
    CScanPrinter(const CScanPrinter&) = delete;
    CScanPrinter& operator=(const CScanPrinter&) = delete;

    QPrinter& printer() const { return *m_printer; }

    // Print Setup: the print dialog chooses printer, paper and orientation for later jobs; nothing
    // is printed.
    bool setup();
    enum class Outcome
    {
        Printed,
        Cancelled, // in the print dialog
        Failed,    // the printer or file could not be written: failureText() says so
    };
    // Print: the print dialog, then one page. `rowsPerColumn` is the data view's of its last drawing.
    Outcome print(const CQuorvel64Doc& doc, int rowsPerColumn);
    // Print Preview: the page as it will print, with a button that prints it.
    void preview(const CQuorvel64Doc& doc, int rowsPerColumn, QWidget* parent);

    // The page on any printer (a PDF file too) in `font`; false when the printer cannot be opened.
    static bool printPage(const CQuorvel64Doc& doc, int rowsPerColumn, QPrinter& printer,
                          const QFont& font = pageFont());
    // What the user is told of a job that failed on that printer.
    static QString failureText(const QPrinter& printer);
    // The font of the page: the platform's fixed-pitch font at 10 points, so that columns line up.
    static QFont pageFont();
    // The font this printer's jobs and previews print in; pageFont() unless set. Tests pin a font of
    // their own, so that a page reads the same whatever fonts the machine has.
    void setPageFont(const QFont& font) { m_font = font; }

private:
    bool runDialog(const QString& title);

    CPrompter& m_prompter;
    std::unique_ptr<QPrinter> m_printer;
    QFont m_font = pageFont();
};
