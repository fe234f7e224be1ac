#pragma once

#include <QDialog>

class CConnStatus;
class CModbusLibrary;
class QLabel;

// The Connection Status dialog: the number being dialled and the call's state, refreshed every second;
// "&Hangup" ends the call, a connection event closes the dialog.
class CConnStatusDialog : public QDialog
{
    Q_OBJECT

public:
    CConnStatusDialog(CConnStatus& status, CModbusLibrary& library, QWidget* parent = nullptr);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    CConnStatus& m_status;
    CModbusLibrary& m_library;
    QLabel* m_state;
    int m_timer = 0;
};
