/*
 * Builds the Test Loop Control window over a CLoopControl held by reference, which is where the
 * check boxes and edits meet. Each check box toggle, Browse and OK first copy every widget into
 * the model, so the model's enable rules and checks see what is on screen. When the model rejects
 * the fields, OK shows a warning and hands focus back to the failing edit instead of closing.
 */
#include "script/LoopControlDialog.h"

#include "link/Prompter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CLoopControlDialog::CLoopControlDialog(CLoopControl& model, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_model(model), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Test Loop Control"));

    auto* logBox = new QGroupBox(QStringLiteral("Log File"));
    auto* logLayout = new QGridLayout(logBox);
    m_log = new QCheckBox(QStringLiteral("Log Errors to File?"));
    m_path = new QLineEdit(m_model.logPath);
    // About 40 average characters of the dialog's font, so the width follows the font size.
    m_path->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    m_path->setAccessibleName(QStringLiteral("Log File"));
    m_browse = new QPushButton(QStringLiteral("Browse"));
    // Keeps Browse from becoming the default button when it takes focus, so Enter stays with OK.
    m_browse->setAutoDefault(false);
    logLayout->addWidget(m_log, 0, 0, 1, 2);
    logLayout->addWidget(m_path, 1, 0);
    logLayout->addWidget(m_browse, 1, 1);

    auto* loopBox = new QGroupBox(QStringLiteral("Loop Control"));
    auto* loopLayout = new QHBoxLayout(loopBox);
    m_continuous = new QCheckBox(QStringLiteral("Loop Continuously?"));
    m_count = new QLineEdit(m_model.count);
    // Caps the typing at ten characters; the range itself is checked only on OK, by the model.
    m_count->setMaxLength(10);
    loopLayout->addWidget(m_continuous);
    loopLayout->addStretch();
    auto* countLabel = new QLabel(QStringLiteral("Count"));
    countLabel->setBuddy(m_count);
    loopLayout->addWidget(countLabel);
    loopLayout->addWidget(m_count);

    auto* delayBox = new QGroupBox(QStringLiteral("Time Delay"));
    auto* delayLayout = new QHBoxLayout(delayBox);
    m_delay = new QCheckBox(QStringLiteral("Delay between Steps?"));
    m_milliseconds = new QLineEdit(m_model.milliseconds);
    m_milliseconds->setMaxLength(10);
    delayLayout->addWidget(m_delay);
    delayLayout->addStretch();
    auto* millisecondsLabel = new QLabel(QStringLiteral("Milliseconds"));
    millisecondsLabel->setBuddy(m_milliseconds);
    delayLayout->addWidget(millisecondsLabel);
    delayLayout->addWidget(m_milliseconds);
    for (QLineEdit* edit : {m_count, m_milliseconds})
        edit->setMaximumWidth(fontMetrics().averageCharWidth() * 10);

    // States are set before the toggled connections below exist, so opening runs no takeEdits;
    // updateEnabled at the end applies the enablement once.
    m_log->setChecked(m_model.logErrors);
    m_continuous->setChecked(m_model.loopContinuously);
    m_delay->setChecked(m_model.delayBetweenSteps);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK goes through the overridden accept, which validates before the dialog may close.
    connect(buttons, &QDialogButtonBox::accepted, this, &CLoopControlDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QCheckBox* check : {m_log, m_continuous, m_delay})
        connect(check, &QCheckBox::toggled, this, [this] {
            takeEdits();
            updateEnabled();
        });
    connect(m_browse, &QPushButton::clicked, this, &CLoopControlDialog::browse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logBox);
    layout->addWidget(loopBox);
    layout->addWidget(delayBox);
    layout->addWidget(buttons);
    updateEnabled();
}

// Copies every widget into the model's public fields, text exactly as typed and untrimmed.
void CLoopControlDialog::takeEdits()
{
    m_model.logErrors = m_log->isChecked();
    m_model.logPath = m_path->text();
    m_model.loopContinuously = m_continuous->isChecked();
    m_model.count = m_count->text();
    m_model.delayBetweenSteps = m_delay->isChecked();
    m_model.milliseconds = m_milliseconds->text();
}

// Browse follows the path edit; disabled edits keep their text, and the model still checks it on
// OK.
void CLoopControlDialog::updateEnabled()
{
    m_path->setEnabled(m_model.pathEnabled());
    m_browse->setEnabled(m_model.pathEnabled());
    m_count->setEnabled(m_model.countEnabled());
    m_milliseconds->setEnabled(m_model.delayEnabled());
}

void CLoopControlDialog::browse()
{
    // browseInitialName reads the model's logPath, so the edit's current text is copied first; the
    // name is cut to MaxBrowseName characters.
    takeEdits();
    const QString path = m_prompter.saveFileName(QStringLiteral("Save As"), CLoopControl::logFileFilter(),
                                                 m_model.browseInitialName());
    // An empty answer from the prompter leaves the existing path as it was.
    if (!path.isEmpty())
        m_path->setText(path);
}

void CLoopControlDialog::accept()
{
    takeEdits();
    QString message;
    if (!m_model.accept(message)) {
        m_prompter.messageBox(message, windowTitle(), CPrompter::Warning);
        // The edit whose range failed gets the focus back.
        QLineEdit* edit = m_model.invalidField() == CLoopControl::Field::Milliseconds ? m_milliseconds
                          : m_model.invalidField() == CLoopControl::Field::LogPath    ? m_path
                                                                                      : m_count;
        // Count is the fallback target. The edit is re-enabled because the model checks disabled
        // edits too, e.g. a bad count while Loop Continuously is checked would otherwise put focus
        // on a disabled edit.
        edit->setEnabled(true);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    // Only a successful model accept closes the dialog, so after an Accepted exec the model's
    // results are set.
    QDialog::accept();
}
