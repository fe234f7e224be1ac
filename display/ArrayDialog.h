/*
 * Declares the dialog that edits a CArrayDlg in place. It keeps references to the model and the
 * prompter, which must outlive it, and overrides accept so that OK closes only after validation
 * passes.
 */
#pragma once

#include "display/ArrayDlg.h"

#include <QDialog>

class CPrompter;
class QComboBox;
class QLineEdit;
class QRadioButton;

// The Display Definition dialog over a CArrayDlg.
class CArrayDialog : public QDialog
{
    Q_OBJECT

public:
    CArrayDialog(CArrayDlg& model, CPrompter& prompter, QWidget* parent = nullptr);

public Q_SLOTS:
    void accept() override;

private:
    CPrompter& m_prompter;
    CArrayDlg& m_model;
    QComboBox* m_connection;
    QLineEdit* m_slave;
    QComboBox* m_pointType;
    QLineEdit* m_address;
    QLineEdit* m_length;
    QLineEdit* m_rate;
    QRadioButton* m_ms;
    QRadioButton* m_seconds;
};
