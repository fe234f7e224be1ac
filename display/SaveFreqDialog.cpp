/*
 * Builds the window over a CSaveFreqDlg held by reference: three radio buttons for the capture
 * mode and a combo box of the model's frequency texts. Toggling a radio only decides whether the
 * frequency label and combo are enabled, working on a copy of the model. The model is written only
 * in accept(), so Cancel leaves it as it was.
 */
#include "display/SaveFreqDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

CSaveFreqDialog::CSaveFreqDialog(CSaveFreqDlg& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(QStringLiteral("Quorvel Data Capture Frequency"));
    auto* options = new QGroupBox(QStringLiteral("Options"));
    auto* optionsLayout = new QVBoxLayout(options);
    m_each = new QRadioButton(QStringLiteral("Save Each Scan"));
    m_selected = new QRadioButton(QStringLiteral("Save Selected Scans"));
    m_average = new QRadioButton(QStringLiteral("Save Running Average"));
    // Qt emits toggled both for the radio that is unchecked and for the one that is checked, so
    // one click runs modeChosen twice; it only reads state, so the second run changes nothing.
    for (QRadioButton* b : {m_each, m_selected, m_average}) {
        optionsLayout->addWidget(b);
        connect(b, &QRadioButton::toggled, this, &CSaveFreqDialog::modeChosen);
    }
    m_label = new QLabel(QStringLiteral("Frequency:"));
    m_frequency = new QComboBox;
    m_frequency->addItems(CSaveFreqDlg::frequencyTexts());
    // A frequencyIndex of -1 leaves the combo with no current entry.
    m_frequency->setCurrentIndex(m_model.frequencyIndex);
    m_label->setBuddy(m_frequency);
    auto* frequencyRow = new QHBoxLayout;
    frequencyRow->addWidget(m_label);
    frequencyRow->addWidget(m_frequency, 1);
    optionsLayout->addLayout(frequencyRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSaveFreqDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addWidget(buttons);

    // Checks the model's radio, then settles the enabled state of the label and combo for that
    // initial mode.
    modeButton(m_model.mode)->setChecked(true);
    modeChosen();
}

// Any mode other than the two named ones gives Save Each Scan, the same fallback checkedMode uses.
QRadioButton* CSaveFreqDialog::modeButton(int mode) const
{
    switch (mode) {
    case CCaptureSettings::SelectedScans:
        return m_selected;
    case CCaptureSettings::RunningAverage:
        return m_average;
    default:
        return m_each;
    }
}

qint32 CSaveFreqDialog::checkedMode() const
{
    return m_selected->isChecked()  ? CCaptureSettings::SelectedScans
           : m_average->isChecked() ? CCaptureSettings::RunningAverage
                                    : CCaptureSettings::EachScan;
}

void CSaveFreqDialog::modeChosen()
{
    // Works on a copy so that isFrequencyEnabled can be asked of the checked mode without writing
    // it into the model before OK.
    CSaveFreqDlg shown = m_model;
    shown.mode = checkedMode();
    m_label->setEnabled(shown.isFrequencyEnabled());
    m_frequency->setEnabled(shown.isFrequencyEnabled());
}

void CSaveFreqDialog::accept()
{
    m_model.mode = checkedMode();
    // currentIndex is -1 when no entry is selected; apply() later turns that into the first
    // period.
    m_model.frequencyIndex = m_frequency->currentIndex();
    QDialog::accept();
}
