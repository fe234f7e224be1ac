/*
 * Answers the document file's Views questions for one scan window through its CChildFrame:
 * placement goes through the CFramePlacement on the frame's parent MDI window, and capture goes
 * through the data view's scan cycle.
 */
#include "app/FrameViews.h"

#include "app/ChildFrame.h"
#include "app/FramePlacement.h"
#include "display/DataView.h"
#include "scan/Quorvel64Doc.h"

std::optional<CWindowPlacement> CFrameViews::framePlacement() const
{
    if (const CFramePlacement* placement = CFramePlacement::of(m_frame.parentWidget()))
        return placement->placement();
    return std::nullopt;
}

void CFrameViews::applyPlacement(const CWindowPlacement& placement)
{
    if (CFramePlacement* frame = CFramePlacement::of(m_frame.parentWidget()))
        frame->apply(placement);
}

bool CFrameViews::hasDataView() const
{
    return m_frame.dataView() != nullptr;
}

void CFrameViews::closeCapture()
{
    if (CQuorvel64View* view = m_frame.dataView())
        view->cycle().stopCapture();
}

bool CFrameViews::reopenCapture(const QString& path)
{
    CQuorvel64View* view = m_frame.dataView();
    // The document's capture settings already name the path; the capture opens what they name.
    return view && m_frame.document().capture().path == path && view->cycle().reopenCapture();
}
