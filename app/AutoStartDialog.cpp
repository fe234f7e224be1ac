/*
 * A window over a CAutoStartDlg. The line edit shows the model's path, and Browse and OK copy the
 * typed text into the model before asking it to browse or validate. A refused path is reported
 * through the prompter, and focus goes back to the edit.
 */
#include "app/AutoStartDialog.h"

#include "app/AutoStartDlg.h"
#include "link/Prompter.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CAutoStartDialog::CAutoStartDialog(CAutoStartDlg& model, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_model(model), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("AutoStart Enable"));
    m_path = new QLineEdit(m_model.path);
    m_path->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
    m_browse = new QPushButton(QStringLiteral("&Browse"));
    // Not auto-default, so Enter while Browse has focus does not open the file dialog in place of
    // OK.
    m_browse->setAutoDefault(false);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // The typed text goes to the model first. A cancelled browse leaves path as typed, and the
        // next line writes it back unchanged.
        m_model.path = m_path->text();
        m_model.browse(m_prompter);
        m_path->setText(m_model.path);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(m_path);
    row->addWidget(m_browse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAutoStartDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Enter path name of configuration file to load on Start-up:"));
    prompt->setBuddy(m_path);
    layout->addWidget(prompt);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void CAutoStartDialog::accept()
{
    m_model.path = m_path->text();
    QString message;
    // An empty path keeps the dialog open; only a path that validates reaches QDialog::accept.
    if (!m_model.validate(message)) {
        m_prompter.messageBox(message, windowTitle(), CPrompter::Warning, CPrompter::Ok);
        m_path->setFocus();
        return;
    }
    QDialog::accept();
}
