#pragma once

#include "link/FontRecord.h"
#include "link/ModbusTypes.h"

#include <QtGlobal>

// How a scan document is shown: font, colours, data or traffic, hexadecimal addresses and display
// format. Each document has its own; the main frame keeps one set as the defaults that every new
// document copies, updated by every command that changes one of them in a document. Constructed with
// the built-in defaults used when there is no main frame yet.
struct CDisplayOptions
{
    CFontRecord font;                    // 13-pixel "Courier", fixed pitch
    quint32 foregroundColour = 0x000000; // black
    quint32 backgroundColour = 0xC0C0C0; // light grey
    quint32 statusColour = 0x0000FF;     // red (0x00BBGGRR)
    qint32 showTraffic = 0;
    qint32 hexAddresses = 0;
    qint32 displayFormat = DisplayFormat::UnsignedDecimal;
    // Addresses as the protocol counts them, from 0, instead of the reference-style labels (40001).
    qint32 protocolAddresses = 0;

    bool operator==(const CDisplayOptions& other) const = default;
};
