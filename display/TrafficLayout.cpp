/*
 * Lays traffic bytes out into display lines that fill the window's width, adding to the existing
 * lines as the ring grows instead of starting over. extend lays the last line out again, appends
 * new lines and trims the top to the lines that fit, then returns what the view must redraw. shift
 * keeps stored positions aligned when the ring reports overwritten bytes, and drop forgets
 * everything. Positions are logical ring positions, so the shift reported by an append is to be
 * applied before the next extend.
 */
#include "display/TrafficLayout.h"

#include "scan/TrafficRing.h"

#include <algorithm>

// Counts text characters, not bytes or pixels; extend reports this count as skipCharacters, the
// part of the re-laid last line that is already on screen.
int CDispLine::characterCount() const
{
    int n = 0;
    for (const CDispSeg& s : segments)
        n += int(s.text.size());
    return n;
}

CTrafficLayout::Extension CTrafficLayout::extend(const CTrafficRing& ring, int protocol, int displayFormat,
                                                 int clientWidth, int linesThatFit, int lineHeight,
                                                 const TextWidth& textWidth)
{
    Extension result;
    if (linesThatFit <= 0)
        return result;

    // With no lines, layout starts at m_nextLineStart. Otherwise the last line is removed and laid
    // out again from its first byte, since it may now have room for more, and its drawn characters
    // are remembered.
    int start = m_nextLineStart;
    int onScreen = 0;
    if (!m_lines.empty()) {
        start = m_lines.back().firstPosition;
        onScreen = m_lines.back().characterCount();
        m_lines.pop_back();
    }
    // Positions of lines whose bytes were overwritten may have gone below the oldest byte.
    start = std::max(start, 0);
    // Index of the first line laid out in this call; the view redraws from here.
    const int firstRelaid = int(m_lines.size());
    const int held = ring.held();

    while (start < held) {
        CDispLine line;
        line.firstPosition = start;
        int used = 0;
        int position = start;
        while (position < held) {
            const quint8 byte = ring.byteAt(position);
            const QString text = CTrafficRing::byteText(byte, protocol, displayFormat);
            const int w = textWidth ? textWidth(text) : int(text.size());
            // At least one byte per line, or a window narrower than one byte would never end.
            if (used + w > clientWidth && position > start)
                break;
            const int direction = ring.directionAt(position);
            // A new segment starts where the direction changes, or once the current text has
            // passed MaxSegmentText characters.
            if (line.segments.empty() || line.segments.back().direction != direction ||
                line.segments.back().text.size() > MaxSegmentText) {
                CDispSeg seg;
                seg.direction = direction;
                seg.firstPosition = position;
                seg.height = lineHeight;
                line.segments.push_back(seg);
            }
            CDispSeg& seg = line.segments.back();
            seg.text += text;
            seg.width += w;
            ++seg.byteCount;
            used += w;
            ++position;
        }
        line.width = used;
        m_lines.push_back(std::move(line));
        start = position;
    }

    result.changed = true;
    // When there are too many lines, the oldest are dropped and the indices of the rest shift, so
    // the view repaints everything. m_nextLineStart records where the remaining top line starts.
    if (int(m_lines.size()) > linesThatFit) {
        while (int(m_lines.size()) > linesThatFit)
            m_lines.pop_front();
        m_nextLineStart = m_lines.front().firstPosition;
        result.fullRepaint = true;
        return result;
    }
    result.firstLine = firstRelaid;
    result.skipCharacters = onScreen;
    return result;
}

void CTrafficLayout::shift(int by)
{
    if (by == 0)
        return;
    for (CDispLine& line : m_lines) {
        line.firstPosition -= by;
        for (CDispSeg& seg : line.segments)
            seg.firstPosition -= by;
    }
    m_nextLineStart = std::max(0, m_nextLineStart - by);
}

void CTrafficLayout::drop()
{
    m_lines.clear();
    m_nextLineStart = 0;
}
