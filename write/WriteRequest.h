#pragma once

#include "link/DisplayFormats.h"

#include <QtGlobal>

#include <array>
#include <vector>

// What one write sends, before it becomes a request record: slave, function, address (1-based, 65536
// held as 0), quantity and the data words. A 32-bit register of a Daniel/Enron/Omni link takes two data
// words, low word first.
struct CWriteRequest
{
    quint8 slave = 1;
    quint8 functionCode = 0;
    quint16 address = 1;
    quint16 quantity = 0;
    std::vector<quint16> words;
};
