#pragma once

#include "link/ConnectDlg.h"

#include <QDialog>

#include <functional>

class CPrompter;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

// The Connection Details dialog: shows a CConnectDlg and writes the user's choices back into it on OK.
class CConnectDialog : public QDialog
{
    Q_OBJECT

public:
    // `protocolSelections` runs the protocol dialog for the current values (and updates them).
    CConnectDialog(CConnectDlg& model, std::function<void(CConnectDlg&)> protocolSelections,
                   CPrompter& prompter, QWidget* parent = nullptr);

    // Copies the widgets into the model; false with the range message when a number is out of range.
    bool takeFields(QString& message, CConnectDlg::Field& field);

public Q_SLOTS:
    void accept() override;

private:
    CPrompter& m_prompter;
    void showFields();
    void updateVisibility();
    // The device list as the model holds it, and the selected COM number's device.
    void showDevices();
    void showComPort();
    void chooseDevice(const QString& path);

    CConnectDlg& m_model;
    std::function<void(CConnectDlg&)> m_protocolSelections;
    QComboBox* m_choice;
    QLabel* m_addressLabel;
    QLineEdit* m_address;
    QLabel* m_portLabel;
    QLineEdit* m_port;
    QLineEdit* m_alias;
    QRadioButton* m_ipv4;
    QRadioButton* m_ipv6;
    QWidget* m_serialGroup;
    QWidget* m_flowGroup;
    QComboBox* m_baud;
    QComboBox* m_wordLength;
    QComboBox* m_parity;
    QComboBox* m_stopBits;
    QCheckBox* m_reconnect;
    QCheckBox* m_cts;
    QCheckBox* m_dsr;
    QComboBox* m_dtr;
    QComboBox* m_rts;
    QWidget* m_rtsDelays;
    QLineEdit* m_rtsOn;
    QLineEdit* m_rtsOff;
    QWidget* m_deviceGroup;
    QComboBox* m_devices;
    QLineEdit* m_devicePath;
    QLabel* m_comPort;
    QWidget* m_tlsGroup;
    QLineEdit* m_tlsCa;
    QLineEdit* m_tlsCert;
    QLineEdit* m_tlsKey;
};
