/*
 * Builds the Select Connection window over a CDisconnectDlg, taking the names and the preselected
 * index from the model and writing the chosen index back only when Select is pressed.
 */
#include "link/DisconnectDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDisconnectDialog::CDisconnectDialog(CDisconnectDlg& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(QStringLiteral("Select Connection"));
    m_names = new QComboBox;
    m_names->addItems(m_model.names);
    // With no names the index is -1, which leaves the box with no selection.
    m_names->setCurrentIndex(m_model.selection);
    auto* buttons = new QDialogButtonBox;
    QPushButton* select = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    // Set once here, from the names loaded above.
    select->setEnabled(m_model.isSelectEnabled());
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Only this path writes `selection`, so Cancel leaves the model as it was.
        m_model.selection = m_names->currentIndex();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Active Connections"));
    label->setBuddy(m_names);
    layout->addWidget(label);
    layout->addWidget(m_names);
    layout->addWidget(buttons);
}
