#pragma once

#include <QWidget>

#include <optional>

class CChartModel;
class CPrompter;

// The drawing surface of a chart window: paints the model and turns the mouse into the model's
// operations. A drag across the plot zooms into that span, a click sets the cursor that reads the
// values, Backspace (or the plot's menu) zooms back; a click on a legend line puts that pen's values on
// the axis, and its menu sets the pen's range or removes it.
class CChartCanvas : public QWidget
{
    Q_OBJECT

public:
    CChartCanvas(CChartModel& model, CPrompter& prompter, QWidget* parent = nullptr);

    int scalePen() const { return m_scalePen; }
    // The chart as drawn now, for the PNG export.
    QImage picture() const;

Q_SIGNALS:
    // Zoom, pens or ranges changed (the window updates its buttons).
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void penMenu(int pen, const QPoint& globalPos);

    CChartModel& m_model;
    CPrompter& m_prompter;
    int m_scalePen = 0;
    std::optional<int> m_dragFrom; // x where a drag in the plot began
    int m_dragTo = 0;
};
