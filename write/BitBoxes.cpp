/*
 * Lays out sixteen check boxes for one 16-bit mask and converts between box states and a mask
 * value, with box k standing for bit 15 − k in the constructor, setMask() and mask() alike.
 */
#include "write/BitBoxes.h"

#include <QCheckBox>
#include <QHBoxLayout>

CBitBoxes::CBitBoxes(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    auto* row = new QHBoxLayout(this);
    for (int k = 0; k < 16; ++k) {
        // A 10-pixel gap goes before boxes 4, 8 and 12, splitting the row into nibbles; each
        // tooltip and accessible name carries that box's bit number.
        if (k > 0 && k % 4 == 0)
            row->addSpacing(10);
        m_boxes[k] = new QCheckBox(this);
        m_boxes[k]->setToolTip(QStringLiteral("Bit %1").arg(15 - k));
        m_boxes[k]->setAccessibleName(m_boxes[k]->toolTip());
        row->addWidget(m_boxes[k]);
    }
}

void CBitBoxes::setMask(quint16 mask)
{
    for (int k = 0; k < 16; ++k)
        m_boxes[k]->setChecked((mask >> (15 - k)) & 1);
}

quint16 CBitBoxes::mask() const
{
    quint16 mask = 0;
    for (int k = 0; k < 16; ++k) {
        if (m_boxes[k]->isChecked())
            mask = static_cast<quint16>(mask | (1u << (15 - k)));
    }
    return mask;
}
