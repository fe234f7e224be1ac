#include "link/ProtoDlg.h"

bool CProtoDlg::validate(QString& message) const
{
    if (timeoutMs < 10 || timeoutMs > 300000) {
        message = QStringLiteral("Enter an integer between 10 and 300000.");
        return false;
    }
    return true;
}
