/*
 * An event filter that turns Return and Enter in watched line edits into a call of the
 * confirmation callback.
 */
#include "write/ReturnConfirms.h"

#include <QKeyEvent>
#include <QLineEdit>

CReturnConfirms::CReturnConfirms(std::function<void()> confirm, QObject* parent)
    : QObject(parent), m_confirm(std::move(confirm))
{}

void CReturnConfirms::watch(QLineEdit* edit)
{
    if (edit)
        edit->installEventFilter(this);
}

bool CReturnConfirms::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_confirm) {
            m_confirm();
            // Consuming the key keeps it from reaching both the edit and the default button.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
