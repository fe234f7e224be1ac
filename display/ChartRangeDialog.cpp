/*
 * A modal editor for one chart pen's range, working on a CChartRangeDlg. The constructor fills a
 * form from the model's fields, and the Automatic box turns the two limit fields off. accept
 * writes the fields back and lets CChartRangeDlg::apply check and set the range; on failure it
 * shows the reason and keeps the dialog open.
 */
#include "display/ChartRangeDialog.h"

#include "link/Prompter.h"
#include "display/ChartModel.h"
#include "display/ChartRangeDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

CChartRangeDialog::CChartRangeDialog(CChartRangeDlg& dlg, CChartModel& model, int pen, CPrompter& prompter,
                                     QWidget* parent)
    : QDialog(parent), m_dlg(dlg), m_model(model), m_pen(pen), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Range of %1").arg(model.pen(pen).label));
    auto* form = new QFormLayout(this);
    m_auto = new QCheckBox(QStringLiteral("&Automatic"), this);
    m_auto->setChecked(dlg.autoRange);
    m_low = new QLineEdit(dlg.low, this);
    m_high = new QLineEdit(dlg.high, this);
    m_low->setMaxLength(40);
    m_high->setMaxLength(40);
    form->addRow(m_auto);
    form->addRow(QStringLiteral("&Low:"), m_low);
    form->addRow(QStringLiteral("&High:"), m_high);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_auto, &QCheckBox::toggled, this, &CChartRangeDialog::updateEnabled);
    // Called once here so the limit fields start disabled when the range is already automatic.
    updateEnabled();
}

void CChartRangeDialog::updateEnabled()
{
    m_low->setEnabled(!m_auto->isChecked());
    m_high->setEnabled(!m_auto->isChecked());
}

void CChartRangeDialog::accept()
{
    // The fields are copied into the model before apply, so the typed text survives when the check
    // fails.
    m_dlg.autoRange = m_auto->isChecked();
    m_dlg.low = m_low->text();
    m_dlg.high = m_high->text();
    QString error;
    if (!m_dlg.apply(m_model, m_pen, &error)) {
        // On failure the reason is shown, focus goes to Low, and QDialog::accept is skipped so the
        // dialog stays open.
        m_prompter.messageBox(error, windowTitle(), CPrompter::Warning);
        m_low->setFocus();
        return;
    }
    QDialog::accept();
}
