/*
 * Declares the Qt dialog over a CProtoDlg model. It holds the model and a CPrompter by reference,
 * so both must outlive the dialog, and it keeps its input widgets as pointers.
 */
#pragma once

#include "link/ProtoDlg.h"

#include <QDialog>

class CPrompter;
class QCheckBox;
class QLineEdit;
class QRadioButton;

// The Modbus Protocol Selections dialog over a CProtoDlg.
class CProtoDialog : public QDialog
{
    Q_OBJECT

public:
    CProtoDialog(CProtoDlg& model, CPrompter& prompter, QWidget* parent = nullptr);

public Q_SLOTS:
    void accept() override;

private:
    CPrompter& m_prompter;
    CProtoDlg& m_model;
    QRadioButton* m_radios[4];
    QLineEdit* m_timeout;
    QLineEdit* m_delay;
    QCheckBox* m_force;
    // The RS-485 widget pointers start as null, unlike the others.
    QCheckBox* m_rs485 = nullptr;
    QLineEdit* m_rs485Before = nullptr;
    QLineEdit* m_rs485After = nullptr;
};
