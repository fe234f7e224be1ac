/*
 * Tracks the normal rectangle of one MDI subwindow and converts it to and from the document file's
 * rectangle form. The constructor makes the object a child of the window and installs it as the
 * window's event filter. That lets of() find it among the window's direct children, and lets each
 * Move or Resize update m_normal while the window is neither minimised nor maximised. placement()
 * reports the live geometry when the window is normal and the remembered one otherwise. apply()
 * sets the rectangle before it applies the minimise and maximise flags.
 */
#include "app/FramePlacement.h"

#include <QEvent>
#include <QMdiSubWindow>

CFramePlacement::CFramePlacement(QMdiSubWindow& window)
    : QObject(&window), m_window(window), m_normal(window.geometry())
{
    window.installEventFilter(this);
}

CFramePlacement* CFramePlacement::of(const QWidget* window)
{
    return window ? window->findChild<CFramePlacement*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool CFramePlacement::isNormal() const
{
    return !(m_window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
}

bool CFramePlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        isNormal())
        m_normal = m_window.geometry();
    return QObject::eventFilter(watched, event);
}

CWindowPlacement CFramePlacement::placement() const
{
    CWindowPlacement p;
    p.minimised = m_window.isMinimized() ? 1 : 0;
    p.maximised = m_window.isMaximized() ? 1 : 0;
    p.rect = fileRect(isNormal() ? m_window.geometry() : m_normal);
    return p;
}

void CFramePlacement::apply(const CWindowPlacement& placement)
{
    const QRect target = geometry(placement.rect);
    // An empty QRect from geometry() fails this test, so only the state flags are applied.
    if (target.width() > 0 && target.height() > 0) {
        if (!isNormal())
            m_window.showNormal();
        m_window.setGeometry(target);
        m_normal = target;
    }
    if (placement.minimised)
        m_window.showMinimized();
    if (placement.maximised)
        m_window.showMaximized();
}

QRect CFramePlacement::fileRect(const QRect& geometry)
{
    QRect r;
    // Right and bottom are one past QRect's inclusive edges: a window at (10,20) of 300×200 is
    // stored as (10,20,310,220).
    r.setCoords(geometry.left(), geometry.top(), geometry.left() + geometry.width(),
                geometry.top() + geometry.height());
    return r;
}

QRect CFramePlacement::geometry(const QRect& fileRect)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    fileRect.getCoords(&left, &top, &right, &bottom);
    // Coordinates come from a file: widths are computed in 64 bits and anything negative is no size.
    const qint64 width = qint64(right) - left;
    const qint64 height = qint64(bottom) - top;
    // Example: right 310 and left 10 give width 300; right 5 and left 10 give -5, and the result
    // is an empty QRect.
    if (width <= 0 || height <= 0 || width > QWIDGETSIZE_MAX || height > QWIDGETSIZE_MAX)
        return QRect();
    return QRect(left, top, int(width), int(height));
}
