#pragma once

#include "write/MultiDlg.h"

#include <QDialog>

class CPrompter;
class QLineEdit;

// The point-range dialog of the multiple writes over a CMultiDlg.
class CMultiDialog : public QDialog
{
    Q_OBJECT

public:
    CMultiDialog(CMultiDlg& model, CPrompter& prompter, QWidget* parent = nullptr);

public Q_SLOTS:
    void accept() override;

private:
    CMultiDlg& m_model;
    CPrompter& m_prompter;
    QLineEdit* m_slave;
    QLineEdit* m_address;
    QLineEdit* m_count;
};
