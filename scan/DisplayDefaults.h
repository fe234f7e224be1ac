#pragma once

#include "display/FontRecord.h"

#include <QtGlobal>

// The display settings that every new scan document copies: kept by the main frame, updated by every
// command that changes one of them in a document. Constructed with the built-in defaults used when
// there is no main frame yet.
struct CDisplayDefaults
{
    CFontRecord font;                    // 13-pixel "Courier", fixed pitch
    quint32 foregroundColour = 0x000000; // black
    quint32 backgroundColour = 0xC0C0C0; // light grey
    quint32 statusColour = 0x0000FF;     // red (0x00BBGGRR)
    qint32 showTraffic = 0;
    qint32 hexAddresses = 0;
    qint32 displayFormat = 2; // unsigned decimal

    bool operator==(const CDisplayDefaults& other) const = default;
};
