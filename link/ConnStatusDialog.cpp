/*
 * Shows a CConnStatus in a window and drives it. A one-second timer calls tick, whose text changes
 * update the label, and the Hangup button calls hangUp. When the status finishes, a hangup accepts
 * the dialog and any other ending rejects it.
 */
#include "link/ConnStatusDialog.h"

#include "link/ConnStatus.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

CConnStatusDialog::CConnStatusDialog(CConnStatus& status, CModbusLibrary& library, QWidget* parent)
    : QDialog(parent), m_status(status), m_library(library)
{
    setWindowTitle(QStringLiteral("Connection Status"));
    auto* number = new QLabel(m_status.phoneNumber());
    auto* group = new QGroupBox(QStringLiteral("Status"));
    auto* groupLayout = new QVBoxLayout(group);
    // The label starts with the status's current text, "Dialing" until a tick changes it.
    m_state = new QLabel(m_status.statusText());
    groupLayout->addWidget(m_state);
    auto* buttons = new QDialogButtonBox;
    QPushButton* hangup = buttons->addButton(QStringLiteral("&Hangup"), QDialogButtonBox::AcceptRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Connecting to:")));
    layout->addWidget(number);
    layout->addWidget(group);
    layout->addWidget(buttons);
    connect(hangup, &QPushButton::clicked, this, [this] { m_status.hangUp(); });
    connect(&m_status, &CConnStatus::statusChanged, m_state, &QLabel::setText);
    connect(&m_status, &CConnStatus::finished, this, [this] {
        if (m_status.result() == CConnStatus::Result::Hangup)
            accept();
        else
            reject();
    });
    // The id is kept so that timerEvent ticks only on this timer and ignores any other timer of
    // this object.
    m_timer = startTimer(1000);
}

void CConnStatusDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer)
        m_status.tick(m_library);
}
