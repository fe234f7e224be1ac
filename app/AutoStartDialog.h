/*
 * Declares the Qt dialog that edits a CAutoStartDlg's path, with its path edit and Browse button
 * exposed, and OK checked before it closes.
 */
#pragma once

#include <QDialog>

class CAutoStartDlg;
class CPrompter;
class QLineEdit;
class QPushButton;

// The "AutoStart Enable" dialog over a CAutoStartDlg.
class CAutoStartDialog : public QDialog
{
    Q_OBJECT

public:
    CAutoStartDialog(CAutoStartDlg& model, CPrompter& prompter, QWidget* parent = nullptr);

    QLineEdit* pathEdit() const { return m_path; }
    QPushButton* browseButton() const { return m_browse; }

    void accept() override;

private:
    CAutoStartDlg& m_model;
    CPrompter& m_prompter;
    QLineEdit* m_path;
    QPushButton* m_browse;
};
