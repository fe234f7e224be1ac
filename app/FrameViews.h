#pragma once

#include "scan/DocumentFile.h"

class CChildFrame;

// What a scan window does with its document's file: its MDI window's placement is saved and restored,
// and its data view holds the capture file.
class CFrameViews : public CDocumentFile::Views
{
public:
    explicit CFrameViews(CChildFrame& frame) : m_frame(frame) {}

    std::optional<CWindowPlacement> framePlacement() const override;
    void applyPlacement(const CWindowPlacement& placement) override;
    bool hasDataView() const override;
    void closeCapture() override;
    bool reopenCapture(const QString& path) override;

private:
    CChildFrame& m_frame;
};
