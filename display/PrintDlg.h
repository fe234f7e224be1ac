#pragma once

#include "link/DialogModel.h"

#include <QString>

class QPrinter;

// The print dialog without its window: the printer whose destination, paper and orientation the user
// chooses for a job, under the dialog's title (the standard one when empty). A job of one page offers
// no page range, selection or current page to choose.
class CPrintDlg : public CDialogModel
{
public:
    explicit CPrintDlg(QPrinter& printer, const QString& title = QString(), bool onePage = false)
        : m_printer(printer), m_title(title), m_onePage(onePage)
    {}

    QPrinter& printer() const { return m_printer; }
    const QString& title() const { return m_title; }
    bool onePage() const { return m_onePage; }

private:
    QPrinter& m_printer;
    QString m_title;
    bool m_onePage;
};
