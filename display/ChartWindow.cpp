/*
 * A chart window made of a tool bar and a CChartCanvas over one CChartModel that it owns. The tool
 * bar's actions change the model (pause, span, zoom back) and then refresh the controls and
 * repaint the canvas; the exports hand the model or the canvas picture to ChartCommands. At each
 * scanCompleted of the cycle, sample stores a new sample taken from the document's points. The
 * window title follows the document's title.
 */
#include "display/ChartWindow.h"

#include "display/ChartCanvas.h"
#include "display/ChartCommands.h"
#include "link/Clock.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"

#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Whole units only, by integer division: 90 gives "1 min" and 5400 gives "1 h".
QString spanText(int seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 h").arg(seconds / 3600);
}

} // namespace

CChartWindow::CChartWindow(CQuorvel64Doc& doc, CScanCycle& cycle, CPrompter& prompter, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_prompter(prompter)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_canvas = new CChartCanvas(m_model, prompter, this);
    layout->addWidget(bar);
    layout->addWidget(m_canvas, 1);

    m_pause = bar->addAction(QStringLiteral("&Pause"));
    m_pause->setCheckable(true);
    connect(m_pause, &QAction::toggled, this, [this](bool on) {
        m_model.setPaused(on);
        updateControls();
        m_canvas->update();
    });
    m_span = new QComboBox(this);
    for (const int seconds : CChartModel::spanChoices()) {
        m_span->addItem(spanText(seconds), seconds);
        // Selects the choice that matches the model's default span, so the combo box starts by
        // showing what the model uses.
        if (qint64(seconds) * 1000 == CChartModel::DefaultSpanMs)
            m_span->setCurrentIndex(m_span->count() - 1);
    }
    m_span->setToolTip(QStringLiteral("Time span shown"));
    bar->addWidget(m_span);
    connect(m_span, &QComboBox::currentIndexChanged, this, [this] {
        // The item's data holds seconds and the model takes milliseconds.
        m_model.setSpanMs(qint64(m_span->currentData().toInt()) * 1000);
        m_canvas->update();
    });
    m_zoomBack = bar->addAction(QStringLiteral("Zoom &Back"));
    connect(m_zoomBack, &QAction::triggered, this, [this] {
        m_model.zoomBack();
        updateControls();
        m_canvas->update();
    });
    bar->addSeparator();
    connect(bar->addAction(QStringLiteral("Export &CSV...")), &QAction::triggered, this,
            [this] { ChartCommands::exportCsv(m_model, m_prompter); });
    connect(bar->addAction(QStringLiteral("Export P&NG...")), &QAction::triggered, this,
            [this] { ChartCommands::exportPng(m_canvas->picture(), m_prompter); });

    // Zooming on the canvas changes whether Zoom Back is possible, so the controls are refreshed
    // after it.
    connect(m_canvas, &CChartCanvas::viewChanged, this, &CChartWindow::updateControls);
    connect(&cycle, &CScanCycle::scanCompleted, this, &CChartWindow::sample);
    const auto title = [this](const QString& docTitle) {
        setWindowTitle(QStringLiteral("Chart - ") + docTitle);
    };
    title(doc.title());
    connect(&doc, &CQuorvel64Doc::titleChanged, this, title);
    updateControls();
    resize(720, 360);
}

bool CChartWindow::addPoints(const std::vector<int>& points)
{
    const bool any = ChartCommands::addPoints(m_model, m_doc, points, m_prompter);
    m_canvas->update();
    return any;
}

void CChartWindow::sample()
{
    // Each sample is stamped with CClock's current time and read from the document's definition,
    // display format, protocol and point map.
    m_model.takeSample(CClock::current().nowMs(), m_doc.definition(), m_doc.display().displayFormat,
                       m_doc.connectionProtocol(), &m_doc.pointMap());
    // Samples are still stored while paused or zoomed; repainting is left out then because the
    // view does not follow new data.
    if (!m_model.isPaused() && !m_model.isZoomed())
        m_canvas->update();
}

void CChartWindow::updateControls()
{
    // The same action pauses and resumes, so its text shows what the next click does.
    m_pause->setText(m_model.isPaused() ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
    m_zoomBack->setEnabled(m_model.isZoomed());
}
