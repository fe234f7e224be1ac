/*
 * Builds the Test Script window as a read-only view of a CScriptSession's runner. Every box is
 * redrawn from the runner when it reports a shown entry, a recorded result or a finished loop, and
 * after the Loop button. Next steps the runner directly. Loop either stops a running loop or runs
 * a loop-control model through the prompter and starts a loop from it. Every way of closing ends
 * the session through done. runScript is the entry point from a scan view, and boxText,
 * addressLabel and resultText read the boxes back.
 */
#include "script/ScriptDialog.h"

#include "display/DataView.h"
#include "link/Prompter.h"
#include "scan/Quorvel64Doc.h"
#include "script/ScriptLoopSettings.h"
#include "script/ScriptSession.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Read-only field; chars sets a maximum width of that many average characters plus 12 pixels of
// slack, e.g. box(5) fits about five digits, and 0 leaves the width unbounded.
QLineEdit* box(int chars = 0)
{
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    if (chars > 0)
        edit->setMaximumWidth(edit->fontMetrics().averageCharWidth() * chars + 12);
    return edit;
}

// A label that names the field beside it (for screen readers as well).
QLabel* labelFor(const QString& text, QWidget* field)
{
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

} // namespace

CScriptDialog::CScriptDialog(CScriptSession& session, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_session(session), m_prompter(prompter)
{
    auto* entry = new QGroupBox(QStringLiteral("From Script"));
    auto* grid = new QGridLayout(entry);
    m_description = box();
    m_node = box(5);
    m_function = box(5);
    m_addressLabel = new QLabel(QStringLiteral("Address"));
    m_address = box(8);
    m_addressLabel->setBuddy(m_address);
    m_description->setAccessibleName(QStringLiteral("Step"));
    m_quantity = box(6);
    m_data = box();
    m_control = box(6);
    m_expected = box();
    grid->addWidget(m_description, 0, 0, 1, 8);
    grid->addWidget(labelFor(QStringLiteral("Node"), m_node), 1, 0);
    grid->addWidget(m_node, 1, 1);
    grid->addWidget(labelFor(QStringLiteral("Func"), m_function), 1, 2);
    grid->addWidget(m_function, 1, 3);
    grid->addWidget(m_addressLabel, 1, 4);
    grid->addWidget(m_address, 1, 5);
    grid->addWidget(labelFor(QStringLiteral("Quantity"), m_quantity), 1, 6);
    grid->addWidget(m_quantity, 1, 7);
    grid->addWidget(labelFor(QStringLiteral("Data:"), m_data), 2, 0);
    grid->addWidget(m_data, 2, 1, 1, 7);
    grid->addWidget(labelFor(QStringLiteral("Control Code"), m_control), 3, 0);
    grid->addWidget(m_control, 3, 1);
    grid->addWidget(labelFor(QStringLiteral("Expected:"), m_expected), 3, 2);
    grid->addWidget(m_expected, 3, 3, 1, 5);

    auto* frames = new QGridLayout;
    m_output = box();
    m_expectedString = box();
    m_input = box();
    frames->addWidget(labelFor(QStringLiteral("Output String"), m_output), 0, 0);
    frames->addWidget(m_output, 0, 1);
    frames->addWidget(labelFor(QStringLiteral("Expected String"), m_expectedString), 1, 0);
    frames->addWidget(m_expectedString, 1, 1);
    frames->addWidget(labelFor(QStringLiteral("Input String"), m_input), 2, 0);
    frames->addWidget(m_input, 2, 1);

    m_result = new QPlainTextEdit;
    m_result->setReadOnly(true);
    m_result->setAccessibleName(QStringLiteral("Results"));
    // About five text lines plus 12 pixels tall, so longer results scroll.
    m_result->setMaximumHeight(m_result->fontMetrics().lineSpacing() * 5 + 12);

    m_passed = new QLabel;
    m_failed = new QLabel;
    // Wide enough for "Passed: 0000000000", ten digits, so growing counters do not push the
    // buttons around.
    for (QLabel* label : {m_passed, m_failed})
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("Passed: 0000000000")));
    m_step = new QPushButton;
    m_loop = new QPushButton;
    m_end = new QPushButton(QStringLiteral("End"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_passed);
    buttons->addWidget(m_failed);
    buttons->addStretch();
    buttons->addWidget(m_step);
    buttons->addWidget(m_loop);
    buttons->addWidget(m_end);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(entry);
    layout->addLayout(frames);
    layout->addWidget(m_result);
    layout->addLayout(buttons);
    // At least 80 average characters wide.
    setMinimumWidth(fontMetrics().averageCharWidth() * 80);

    CScriptRunner& runner = m_session.runner();
    connect(&runner, &CScriptRunner::entryShown, this, &CScriptDialog::refresh);
    connect(&runner, &CScriptRunner::resultRecorded, this, &CScriptDialog::refresh);
    connect(&runner, &CScriptRunner::loopFinished, this, &CScriptDialog::refresh);
    // No refresh is called here; redrawing is left to the runner's signals connected above.
    connect(m_step, &QPushButton::clicked, this, [this] { m_session.runner().step(); });
    connect(m_loop, &QPushButton::clicked, this, &CScriptDialog::loopClicked);
    // End accepts, which goes through done and so ends the session.
    connect(m_end, &QPushButton::clicked, this, &QDialog::accept);
    m_step->setDefault(true);
    // Fills the boxes before the first show, since the first runner signal may come only later.
    refresh();
}

void CScriptDialog::runScript(CQuorvel64View& view, CPrompter& prompter)
{
    CQuorvel64Doc& doc = view.document();
    // Only hands the document, the view's cycle and the document's CScriptLoopSettings worker to
    // CScriptSession::run; no window is built here.
    CScriptSession::run(doc, view.cycle(), doc.workers().get<CScriptLoopSettings>(), prompter);
}

void CScriptDialog::loopClicked()
{
    CScriptRunner& runner = m_session.runner();
    // While a loop runs the button acts as Stop and no dialog appears.
    if (runner.isLooping()) {
        runner.stop();
        return;
    }
    // A local copy of the session's loop model; only a confirmed dialog passes it to startLoop.
    CLoopControl model = m_session.loopControl();
    if (m_prompter.runDialog(model))
        m_session.startLoop(model);
    // Redrawn after Cancel as well as after a start, so the Loop button's text follows the
    // runner's state.
    refresh();
}

void CScriptDialog::done(int result)
{
    // End, Escape and the close box all land here, so the session is ended before the dialog
    // closes.
    m_session.end();
    QDialog::done(result);
}

void CScriptDialog::refresh()
{
    const CScriptRunner& runner = m_session.runner();
    const CScriptEntry& e = runner.entry();
    setWindowTitle(runner.caption());
    m_description->setText(e.description);
    m_node->setText(QString::number(e.node));
    m_function->setText(QString::number(e.functionCode));
    // Function 8 uses this field for a sub-function, so the label changes with it.
    m_addressLabel->setText(e.functionCode == 8 ? QStringLiteral("SubFunc") : QStringLiteral("Address"));
    m_address->setText(e.addressText());
    m_quantity->setText(e.quantityText());
    m_data->setText(e.commandText());
    m_control->setText(e.controlCodeText());
    m_expected->setText(e.expectedText());
    m_output->setText(runner.outputText());
    m_expectedString->setText(runner.expectedString());
    m_input->setText(runner.inputText());
    QString result = runner.resultText();
    // CR LF pairs become single line breaks for the plain text box; lone CRs stay.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_result->setPlainText(result);
    m_passed->setText(runner.passedLabel());
    m_failed->setText(runner.failedLabel());
    m_step->setText(runner.stepButtonText());
    m_step->setEnabled(runner.stepEnabled());
    m_loop->setText(runner.loopButtonText());
}

QString CScriptDialog::boxText(const QString& label) const
{
    // Keys are the label texts as shown; the description has no label and uses its own key. The
    // two counters are QLabels and the rest QLineEdits, which the cast below tells apart.
    const std::pair<const char*, QWidget*> boxes[] = {
        {"Description", m_description}, {"Node", m_node},
        {"Func", m_function},           {"Address", m_address},
        {"Quantity", m_quantity},       {"Data:", m_data},
        {"Control Code", m_control},    {"Expected:", m_expected},
        {"Output String", m_output},    {"Expected String", m_expectedString},
        {"Input String", m_input},      {"Passed:", m_passed},
        {"Failed:", m_failed},
    };
    for (const auto& [name, widget] : boxes) {
        if (label == QLatin1String(name)) {
            if (auto* edit = qobject_cast<QLineEdit*>(widget))
                return edit->text();
            // Only the Passed and Failed counters reach here, and both are QLabels.
            return static_cast<QLabel*>(widget)->text();
        }
    }
    // An unknown label gives an empty string.
    return QString();
}

QString CScriptDialog::addressLabel() const
{
    return m_addressLabel->text();
}

QString CScriptDialog::resultText() const
{
    return m_result->toPlainText();
}
