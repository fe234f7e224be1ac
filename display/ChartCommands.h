#pragma once

#include <vector>

class CChartModel;
class CPrompter;
class CQuorvel64Doc;
class QImage;

// What the chart of a scan window asks of the user: charting the selected points, and saving the
// samples as CSV or the chart as PNG. Messages and file names go through the prompter; files are saved
// whole, so a failed save keeps the old file.
namespace ChartCommands {

// Adds pens for the selected points as the window shows them now. Tells the user when none could be
// added (the lines show no value, or the chart is full) or when some were left out for the limit.
// Returns whether the chart has a pen for at least one of the points afterwards.
bool addPoints(CChartModel& model, const CQuorvel64Doc& doc, const std::vector<int>& points,
               CPrompter& prompter);
// False when cancelled or when the file could not be written (which has been shown).
bool exportCsv(const CChartModel& model, CPrompter& prompter);
bool exportPng(const QImage& image, CPrompter& prompter);

} // namespace ChartCommands
