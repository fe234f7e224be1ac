/*
 * Declares the Qt window for a mask write; it holds references to its model and prompter, which
 * must outlive it, and overrides accept() to validate before closing.
 */
#pragma once

#include "write/MaskWriteDlg.h"

#include <QDialog>

class CBitBoxes;
class CPrompter;
class QLineEdit;

// The "Mask Write Register" dialog over a CMaskWriteDlg.
class CMaskWriteDialog : public QDialog
{
    Q_OBJECT

public:
    CMaskWriteDialog(CMaskWriteDlg& model, CPrompter& prompter, QWidget* parent = nullptr);

public Q_SLOTS:
    void accept() override;

private:
    CMaskWriteDlg& m_model;
    CPrompter& m_prompter;
    QLineEdit* m_node;
    QLineEdit* m_address;
    CBitBoxes* m_and;
    CBitBoxes* m_or;
};
