#pragma once

// Shared check of the file fuzz targets: whatever a reader accepts, writing it and reading the written
// bytes back must give the same bytes again.

#include "link/Archive.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

template <typename Record, typename Load> void checkStableRoundTrip(const Record& loaded, Load load)
{
    CArchive first;
    loaded.store(first);
    Record again;
    CArchive in(first.data());
    if (!load(again, in)) {
        std::fprintf(stderr, "written record does not read back: %s\n", qPrintable(in.error()));
        std::abort();
    }
    CArchive second;
    again.store(second);
    if (second.data() != first.data()) {
        std::fprintf(stderr, "written record reads back differently\n");
        std::abort();
    }
}
