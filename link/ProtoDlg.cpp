#include "link/ProtoDlg.h"

#include <limits>

bool CProtoDlg::validate(QString& message, Field* field) const
{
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
    if (field)
        *field = Field::None;
    return true;
}
