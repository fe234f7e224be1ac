#pragma once

#include "write/ValueListDlg.h"

#include <QDialog>

#include <array>
#include <functional>

class CPrompter;
class CWriteCommands;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollBar;

// A value list of the multiple writes over a CValueListDlg: 8 rows, a scroll bar, "&Update", "&Cancel"
// and, for the register lists, "From File" and "To File".
class CValueListDialog : public QDialog
{
    Q_OBJECT

public:
    CValueListDialog(CValueListDlg& model, CWriteCommands& commands, CPrompter& prompter,
                     QWidget* parent = nullptr);
    // The pattern file commands given as functions (a list that no scan window's writes own).
    CValueListDialog(CValueListDlg& model, std::function<bool(CValueListDlg&)> loadPattern,
                     std::function<void(const CValueListDlg&)> savePattern, CPrompter& prompter,
                     QWidget* parent = nullptr);

    QLineEdit* rowEdit(int row) const { return m_edits.at(row); }
    QScrollBar* scrollBar() const { return m_scroll; }

public Q_SLOTS:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows();
    // Checks and stores the text of the row whose edit has the focus; false when it was refused.
    bool takeFocusedRow();
    bool takeRow(int row);
    // The clipboard's lines into the rows from `row` on (the list's own checks, a message when refused).
    void pasteRows(int row);

    CValueListDlg& m_model;
    std::function<bool(CValueListDlg&)> m_loadPattern;
    std::function<void(const CValueListDlg&)> m_savePattern;
    CPrompter& m_prompter;
    std::array<QLabel*, CValueListDlg::Rows> m_labels{};
    std::array<QLineEdit*, CValueListDlg::Rows> m_edits{};
    std::array<QLabel*, CValueListDlg::Rows> m_hexLabels{};
    std::array<QRadioButton*, CValueListDlg::Rows> m_off{};
    std::array<QRadioButton*, CValueListDlg::Rows> m_on{};
    QScrollBar* m_scroll;
    int m_focusRow = -1;
    bool m_refusing = false; // a refused entry's message is shown
};
