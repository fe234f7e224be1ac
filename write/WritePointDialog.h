#pragma once

#include "write/WritePointDlg.h"

#include <QDialog>

class CBitBoxes;
class CPrompter;
class QLineEdit;
class QRadioButton;

// A single-point write dialog over a CWritePointDlg: the controls of its kind; "&Update" writes the
// fields back and runs the model's checks.
class CWritePointDialog : public QDialog
{
    Q_OBJECT

public:
    CWritePointDialog(CWritePointDlg& model, CPrompter& prompter, QWidget* parent = nullptr);

    QLineEdit* nodeEdit() const { return m_node; }
    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* valueEdit() const { return m_value; }

public Q_SLOTS:
    void accept() override;

private:
    void takeFields();
    void checkHex();

    CWritePointDlg& m_model;
    CPrompter& m_prompter;
    QLineEdit* m_node;
    QLineEdit* m_address;
    QLineEdit* m_value = nullptr;
    QRadioButton* m_on = nullptr;
    CBitBoxes* m_bits = nullptr;
};
