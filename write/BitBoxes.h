#pragma once

#include <QGroupBox>

#include <array>

class QCheckBox;

// A group of 16 check boxes in four groups of four, bit 15 leftmost down to bit 0 rightmost.
class CBitBoxes : public QGroupBox
{
    Q_OBJECT

public:
    explicit CBitBoxes(const QString& title, QWidget* parent = nullptr);

    void setMask(quint16 mask);
    quint16 mask() const;
    QCheckBox* box(int k) const { return m_boxes.at(k); } // k = 0 the leftmost

private:
    std::array<QCheckBox*, 16> m_boxes{};
};
