#pragma once

#include <QRect>

// Where a document's frame window was, as kept in the document file: minimised and maximised flags and
// the frame's rectangle (left, top, right, bottom) relative to the main window's client area.
struct CWindowPlacement
{
    qint32 minimised = 0;
    qint32 maximised = 0;
    QRect rect{QPoint(0, 0), QPoint(0, 0)};

    bool operator==(const CWindowPlacement& other) const = default;
};
