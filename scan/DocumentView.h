#pragma once

// Something that shows a scan document: the data view and form view of a window, a headless poller,
// a test. The document tells every view of a change with one number, the update hint.
class CDocumentView
{
public:
    virtual ~CDocumentView() = default;

    virtual void onUpdate(int hint) = 0;
};
