/*
 * Shows a read-only copy of the connection log: it fills in the lines already held, then follows
 * the log's added signal for each new one.
 */
#include "link/ConnectionLogWindow.h"

#include "link/ConnectionLog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CConnectionLogWindow::CConnectionLogWindow(const CConnectionLog& log, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Connection Log"));
    setObjectName(QStringLiteral("ConnectionLog"));
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Caps the view at the log's own line limit, so the oldest lines drop out of the window as
    // they do from the log.
    m_text->setMaximumBlockCount(CConnectionLog::kMaxLines);
    for (const QString& line : log.lines())
        m_text->appendPlainText(line);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    // Passing this as the context object ends the connection when the window is destroyed, even if
    // the log lives on.
    connect(&log, &CConnectionLog::added, this,
            [this](const QString& line) { m_text->appendPlainText(line); });
    resize(640, 300);
}
