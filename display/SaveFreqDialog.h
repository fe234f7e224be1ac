/*
 * Declares the dialog that edits a CSaveFreqDlg in place. It keeps a reference to the model, so
 * the model must outlive the dialog; the model is changed only when OK is pressed.
 */
#pragma once

#include "display/SaveFreqDlg.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QRadioButton;

// The Data Capture Frequency dialog over a CSaveFreqDlg.
class CSaveFreqDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CSaveFreqDialog(CSaveFreqDlg& model, QWidget* parent = nullptr);

    // Return the dialog's own widgets; modeButton gives the radio for a mode, and Save Each Scan
    // for any unknown mode.
    QRadioButton* modeButton(int mode) const;
    QComboBox* frequencyList() const { return m_frequency; }
    QLabel* frequencyLabel() const { return m_label; }

public Q_SLOTS:
    void accept() override;

private:
    qint32 checkedMode() const;
    void modeChosen();

    CSaveFreqDlg& m_model;
    QRadioButton* m_each;
    QRadioButton* m_selected;
    QRadioButton* m_average;
    QLabel* m_label;
    QComboBox* m_frequency;
};
