/*
 * Holds the call's state text and how the dialog ended: tick refreshes the text, and hangUp and
 * closeByEvent each set the outcome once.
 */
#include "link/ConnStatus.h"

#include "link/ModbusLibrary.h"

#include <array>

CConnStatus::CConnStatus(const QString& phoneNumber, QObject* parent)
    : QObject(parent), m_phoneNumber(phoneNumber)
{}

void CConnStatus::tick(CModbusLibrary& library)
{
    std::array<char, 100> text{};
    library.callState(text.data(), int(text.size()));
    // Zeroing the last byte terminates the text even if the library fills the whole buffer.
    text.back() = '\0';
    const QString state = QString::fromLocal8Bit(text.data());
    if (state != m_status) {
        m_status = state;
        Q_EMIT statusChanged(m_status);
    }
}

void CConnStatus::hangUp()
{
    if (m_result != Result::Open)
        return;
    m_result = Result::Hangup;
    Q_EMIT finished();
}

void CConnStatus::closeByEvent()
{
    if (m_result != Result::Open)
        return;
    m_result = Result::ClosedByEvent;
    Q_EMIT finished();
}
