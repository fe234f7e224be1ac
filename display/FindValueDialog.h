#pragma once

#include "display/FindValueDlg.h"

#include <QDialog>
#include <QPointer>

class CQuorvel64Doc;
class CQuorvel64View;
class CPrompter;
class QLabel;
class QLineEdit;
class QListWidget;

// Find Value: searches a scan window's last poll for a value and lists where it appears. A
// double-click on a result selects that point in the window and shows the window in that format. It
// stays open beside the window; it searches nothing once the window is gone.
class CFindValueDialog : public QDialog
{
    Q_OBJECT

public:
    CFindValueDialog(CQuorvel64Doc& doc, CQuorvel64View& view, CPrompter& prompter, QWidget* parent = nullptr);

    CFindValueDlg& model() { return m_model; }
    // Runs the search over the window's last poll (the Find button).
    void find();
    // Applies result `row` to the window (a double-click).
    void showResult(int row);

private:
    CPrompter& m_prompter;
    CFindValueDlg m_model;
    QPointer<CQuorvel64Doc> m_doc;
    QPointer<CQuorvel64View> m_view;
    QLineEdit* m_value;
    QLineEdit* m_tolerance;
    QListWidget* m_results;
    QLabel* m_summary;
};
