#pragma once

#include "link/BusScanDlg.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// Connection > Scan Bus… over a CBusScanDlg: the fields, Scan and Cancel, a progress bar, the table of
// the slaves found (filled as they are found), Export CSV, and the sweep of the selected slave's map.
// A double-click on a row calls `openBlock` with that slave's block.
class CBusScanDialog : public QDialog
{
    Q_OBJECT

public:
    CBusScanDialog(CBusScanDlg& model, std::function<void(const CBusScanDlg::Block&)> openBlock,
                   QWidget* parent = nullptr);

    // Runs as the Scan button does (tests and the screenshot drive it).
    void scan();

protected:
    void reject() override;

private:
    void takeFields();
    void refreshRows();
    void refreshState();
    void refreshSweep();

    CBusScanDlg& m_model;
    std::function<void(const CBusScanDlg::Block&)> m_openBlock;
    QComboBox* m_connection;
    QLineEdit* m_slaves;
    QComboBox* m_type;
    QLineEdit* m_address;
    QLineEdit* m_timeout;
    QCheckBox* m_identify;
    QPushButton* m_scan;
    QPushButton* m_cancel;
    QPushButton* m_export;
    QPushButton* m_sweep;
    QProgressBar* m_progress;
    QLabel* m_status;
    QTableWidget* m_table;
    QLabel* m_sweepStatus;
    QPlainTextEdit* m_sweepText;
};
