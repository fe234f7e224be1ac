#pragma once

#include <QDialog>

class CChartModel;
class CChartRangeDlg;
class CPrompter;
class QCheckBox;
class QLineEdit;

// Shows a chart pen's range: "Automatic" or the two limits. OK checks them and keeps the dialog open,
// with the reason shown, while they are not a range.
class CChartRangeDialog : public QDialog
{
    Q_OBJECT

public:
    CChartRangeDialog(CChartRangeDlg& dlg, CChartModel& model, int pen, CPrompter& prompter,
                      QWidget* parent = nullptr);

    void accept() override;

private:
    void updateEnabled();

    CChartRangeDlg& m_dlg;
    CChartModel& m_model;
    int m_pen;
    CPrompter& m_prompter;
    QCheckBox* m_auto;
    QLineEdit* m_low;
    QLineEdit* m_high;
};
