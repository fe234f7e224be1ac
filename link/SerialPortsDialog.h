#pragma once

#include "link/SerialPortsDlg.h"

#include <QDialog>

class CPrompter;
class QComboBox;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

// Setup > Serial Ports: shows a CSerialPortsDlg and edits it in place; the caller keeps its map on OK.
class CSerialPortsDialog : public QDialog
{
    Q_OBJECT

public:
    CSerialPortsDialog(CSerialPortsDlg& model, CPrompter& prompter, QWidget* parent = nullptr);

private:
    void showPorts();
    void showModems();
    void showDevices();
    void portEdited(QTableWidgetItem* item);
    void modemEdited(QTableWidgetItem* item);
    void warn(const QString& message);

    CSerialPortsDlg& m_model;
    CPrompter& m_prompter;
    QTableWidget* m_ports;
    QTableWidget* m_modems;
    QComboBox* m_devices;
    QLineEdit* m_path;
    bool m_filling = false;
};
