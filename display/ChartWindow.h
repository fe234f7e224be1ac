#pragma once

#include "display/ChartModel.h"

#include <QWidget>

#include <vector>

class CChartCanvas;
class CPrompter;
class CQuorvel64Doc;
class CScanCycle;
class QAction;
class QComboBox;

// The chart of one scan window: a tool bar (pause and resume, the time span, zoom back, the exports)
// over the chart. It samples the window's points at every poll the window's scan cycle completes.
class CChartWindow : public QWidget
{
    Q_OBJECT

public:
    CChartWindow(CQuorvel64Doc& doc, CScanCycle& cycle, CPrompter& prompter, QWidget* parent = nullptr);

    // Charts the points (indices into the window's block); false when none of them is on the chart.
    bool addPoints(const std::vector<int>& points);
    const CChartModel& model() const { return m_model; }
    CChartCanvas& canvas() const { return *m_canvas; }

private:
    void sample();
    void updateControls();

    CQuorvel64Doc& m_doc;
    CPrompter& m_prompter;
    CChartModel m_model;
    CChartCanvas* m_canvas;
    QAction* m_pause;
    QAction* m_zoomBack;
    QComboBox* m_span;
};
