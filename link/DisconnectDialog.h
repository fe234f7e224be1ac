#pragma once

#include "link/DisconnectDlg.h"

#include <QDialog>

class QComboBox;

// The Select Connection dialog over a CDisconnectDlg.
class CDisconnectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CDisconnectDialog(CDisconnectDlg& model, QWidget* parent = nullptr);

private:
    CDisconnectDlg& m_model;
    QComboBox* m_names;
};
