#pragma once

#include "items/FormItemList.h"

#include <QString>

// The small custom form that --demo opens on the demonstration slave: a counter, a setpoint that a
// double-click or a hot text writes, a coil, a text enumeration, a bar graph, a dial gauge and a trend
// chart, so that a new user sees what forms are for.
class CDemoForm
{
public:
    // First holding register that the demonstration slave leaves as written (setpoints).
    static constexpr quint16 FirstSetpoint = 51;

    // The items, polling through the named connection. The dial's face is drawn into a bitmap file in
    // `cacheDir` (made when missing), which the dial names; without it the dial has no face.
    static CFormItemList items(const QString& connectionName, const QString& cacheDir);
    // Draws the dial face bitmap (a scale from -1000 to 1000 over the upper half circle).
    static QImage dialFace(int size);
};
