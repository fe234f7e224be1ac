/*
 * Searches the document's current point values for a typed value within a tolerance, lists the
 * matches and, on a double-click, selects the matching point in the data view. The constructor
 * builds the widgets and wires Find, Close and the list; find copies the two texts into the finder
 * model and runs the search; showResult reads the model's matches by list row, so the list must be
 * refilled from the same search whose matches it uses.
 */
#include "display/FindValueDialog.h"

#include "link/Prompter.h"

#include "display/DataView.h"
#include "link/ValueFormat.h"
#include "scan/Quorvel64Doc.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CFindValueDialog::CFindValueDialog(CQuorvel64Doc& doc, CQuorvel64View& view, CPrompter& prompter,
                                   QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_doc(&doc), m_view(&view)
{
    setWindowTitle(QStringLiteral("Find Value"));
    auto* form = new QFormLayout;
    m_value = new QLineEdit;
    m_value->setPlaceholderText(QStringLiteral("e.g. 230.5"));
    form->addRow(QStringLiteral("Value:"), m_value);
    // The tolerance field starts with the model's tolerance text, so a default or last tolerance
    // is offered.
    m_tolerance = new QLineEdit(m_model.toleranceText);
    form->addRow(QStringLiteral("Tolerance:"), m_tolerance);
    m_results = new QListWidget;
    m_results->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_results->setMinimumSize(420, 200);
    m_results->setAccessibleName(QStringLiteral("Values found"));
    m_summary = new QLabel;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    auto* findButton = buttons->addButton(QStringLiteral("Find"), QDialogButtonBox::ActionRole);
    // Return searches wherever the focus is: Close never becomes the default by taking the focus.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    findButton->setAutoDefault(false);
    findButton->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_results);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);

    connect(findButton, &QPushButton::clicked, this, &CFindValueDialog::find);
    // The value is what is typed first.
    m_value->setFocus();
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_results, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { showResult(m_results->row(item)); });
}

void CFindValueDialog::find()
{
    // With no document the search does nothing.
    if (!m_doc)
        return;
    m_model.valueText = m_value->text();
    m_model.toleranceText = m_tolerance->text();
    QString message;
    // The search uses the window's definition, address style, point map and display format, so
    // results read as the window shows them.
    if (!m_model.search(
            m_doc->definition(),
            ValueFormat::addressStyle(m_doc->display().hexAddresses, m_doc->display().protocolAddresses),
            message, &m_doc->pointMap(), m_doc->display().displayFormat)) {
        // A failed search keeps the previous results in the list.
        m_prompter.messageBox(message, windowTitle(), CPrompter::Warning);
        return;
    }
    m_results->clear();
    m_results->addItems(m_model.lines());
    m_summary->setText(m_model.summary());
}

void CFindValueDialog::showResult(int row)
{
    // The row must come from the current results, since it indexes matches().
    if (!m_doc || !m_view || row < 0 || row >= m_model.matches().size())
        return;
    const CValueFinder::Match& m = m_model.matches()[row];
    // A scaled value is found where the window already shows it: only the point is selected.
    if (!m.scaled)
        m_doc->setDisplayFormat(m.displayFormat);
    m_view->selectPoint(m.index);
}
