#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <vector>

class CTrafficRing;

// One run of traffic bytes of one direction within a display line.
struct CDispSeg
{
    int direction = 0;     // 0 sent, otherwise received
    int firstPosition = 0; // logical position of the first byte in the ring
    int byteCount = 0;
    QString text;
    int width = 0;
    int height = 0;
};

// One line of the traffic display: as many bytes as fit the window's width.
struct CDispLine
{
    int firstPosition = 0;
    int width = 0;
    std::vector<CDispSeg> segments;

    int characterCount() const;
};

// The lines of a traffic display, oldest at the top, laid out from a document's traffic ring. Pixel
// widths come from the caller (the view's font), so the layout itself needs no window.
class CTrafficLayout
{
public:
    using TextWidth = std::function<int(const QString&)>;

    // What the view must draw after an extension.
    struct Extension
    {
        bool changed = false;     // nothing to draw when false
        bool fullRepaint = false; // lines were dropped at the top: repaint everything
        int firstLine = 0;        // otherwise draw lines from this index on …
        int skipCharacters = 0;   // … skipping this many characters of that first line (already shown)
    };

    // A segment's text grows beyond this many characters before the next one starts.
    static constexpr int MaxSegmentText = 500;

    // Lays out the bytes held beyond the last line: the last line is laid out again (it may have room
    // for more), new lines follow, and lines that no longer fit are dropped from the top.
    Extension extend(const CTrafficRing& ring, int protocol, int displayFormat, int clientWidth,
                     int linesThatFit, int lineHeight, const TextWidth& textWidth);

    // Bytes at the front of the ring were overwritten: every held position moves down.
    void shift(int by);

    // Deletes all lines; the next layout starts at position 0.
    void drop();

    const std::deque<CDispLine>& lines() const { return m_lines; }
    int nextLineStart() const { return m_nextLineStart; }

private:
    std::deque<CDispLine> m_lines;
    int m_nextLineStart = 0;
};
