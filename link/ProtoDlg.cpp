/*
 * Implements the range checks and the RS-485 explanation of the protocol dialog model. validate()
 * stops at the first field out of range, and rs485Note() says why the RS-485 settings cannot be
 * edited.
 */
#include "link/ProtoDlg.h"

#include <limits>

bool CProtoDlg::validate(QString& message, Field* field) const
{
    // Writes the allowed range into the message and names the failing field when the caller passed
    // one. It yields false so that each check can return it directly.
    const auto fail = [&](Field f, int low, int high) {
        message = QStringLiteral("Enter an integer between %1 and %2.").arg(low).arg(high);
        if (field)
            *field = f;
        return false;
    };
    if (timeoutMs < 10 || timeoutMs > 300000)
        return fail(Field::Timeout, 10, 300000);
    if (pollDelayMs < 0)
        return fail(Field::PollDelay, 0, std::numeric_limits<int>::max());
    // Delays are range-checked only while they are editable, so out-of-range values never block OK
    // on a link without an RS-485 mode.
    if (rs485Editable() && (rs485BeforeMs < 0 || rs485BeforeMs > 255))
        return fail(Field::Rs485Before, 0, 255);
    if (rs485Editable() && (rs485AfterMs < 0 || rs485AfterMs > 255))
        return fail(Field::Rs485After, 0, 255);
    if (field)
        *field = Field::None;
    return true;
}

QString CProtoDlg::rs485Note() const
{
    switch (rs485) {
    case Rs485::NotSerial:
        return QStringLiteral("RS-485 settings apply to serial ports only.");
    case Rs485::Supported:
        // The settings can be edited, so no note is given.
        return {};
    case Rs485::Unsupported:
        return QStringLiteral(
                   "The driver of %1 has no RS-485 mode: choose RTS Control \"Toggle\" in Connection "
                   "Details to have this program switch RTS around each frame.")
            .arg(rs485Device);
    case Rs485::Unknown:
        break;
    }
    // Reached for Unknown and for any value outside the listed cases.
    return QStringLiteral("Cannot ask the driver of %1 about RS-485 (the device is absent, in use or not "
                          "permitted).")
        .arg(rs485Device);
}
