/*
 * Shows a CValueListDlg as a dialog of eight rows, each a label with either an Off/On radio pair
 * (coil list) or a line edit and "(HEX)" label, plus a scroll bar and a button box. The model
 * holds every value, and the widgets only show the rows from the model's top; showRows redraws
 * them after each change. Typed text reaches the model through takeRow when an edit finishes.
 * takeFocusedRow repeats that check before scrolling, saving a pattern, pasting or accepting, so a
 * refused entry blocks each of these. The event filter records which row's edit last had the focus
 * and turns a paste of several lines into pasteRows.
 */
#include "write/ValueListDialog.h"

#include "link/Prompter.h"
#include "write/ReturnConfirms.h"
#include "write/WriteCommands.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

// Both lambdas keep a reference to `commands`, so it must outlive the dialog.
CValueListDialog::CValueListDialog(CValueListDlg& model, CWriteCommands& commands, CPrompter& prompter,
                                   QWidget* parent)
    : CValueListDialog(
          model, [&commands](CValueListDlg& list) { return commands.loadPattern(list); },
          [&commands](const CValueListDlg& list) { commands.savePattern(list); }, prompter, parent)
{}

CValueListDialog::CValueListDialog(CValueListDlg& model, std::function<bool(CValueListDlg&)> loadPattern,
                                   std::function<void(const CValueListDlg&)> savePattern, CPrompter& prompter,
                                   QWidget* parent)
    : QDialog(parent), m_model(model), m_loadPattern(std::move(loadPattern)),
      m_savePattern(std::move(savePattern)), m_prompter(prompter)
{
    setWindowTitle(m_model.caption());
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(m_model.addressLabel()));
    header->addStretch();
    header->addWidget(new QLabel(m_model.lengthLabel()));

    auto* grid = new QGridLayout;
    auto* returnKey = new CReturnConfirms([this] { accept(); }, this);
    // The kind decides which widget arrays are filled: for coils m_edits and m_hexLabels stay
    // null, otherwise m_on and m_off do, and showRows and takeFocusedRow branch on that.
    const bool coils = m_model.kind() == CValueListDlg::Kind::Coils;
    for (int r = 0; r < CValueListDlg::Rows; ++r) {
        m_labels[r] = new QLabel;
        grid->addWidget(m_labels[r], r, 0);
        if (coils) {
            m_off[r] = new QRadioButton(QStringLiteral("Off"));
            m_on[r] = new QRadioButton(QStringLiteral("On"));
            auto* group = new QButtonGroup(this); // the two buttons of one row only
            group->addButton(m_off[r]);
            group->addButton(m_on[r]);
            grid->addWidget(m_off[r], r, 1);
            grid->addWidget(m_on[r], r, 2);
            // The click stores the coil in entry top + r, and showRows then checks whichever
            // button matches the stored value.
            connect(m_on[r], &QRadioButton::clicked, this, [this, r] {
                m_model.setCoil(r, true);
                showRows();
            });
            connect(m_off[r], &QRadioButton::clicked, this, [this, r] {
                m_model.setCoil(r, false);
                showRows();
            });
        } else {
            m_edits[r] = new QLineEdit;
            // The same 20-character limit that readEntry applies to the text it reads.
            m_edits[r]->setMaxLength(20);
            m_edits[r]->installEventFilter(this);
            returnKey->watch(m_edits[r]);
            m_labels[r]->setBuddy(m_edits[r]);
            grid->addWidget(m_edits[r], r, 1);
            m_hexLabels[r] = new QLabel(QStringLiteral("(HEX)"));
            grid->addWidget(m_hexLabels[r], r, 2);
            // Skipped while takeRow has set m_refusing around its warning box.
            connect(m_edits[r], &QLineEdit::editingFinished, this, [this, r] {
                if (!m_refusing)
                    takeRow(r);
            });
        }
    }
    m_scroll = new QScrollBar(Qt::Vertical);
    // The range runs from 0 to entries − 8, so with 20 entries the thumb runs 0..12, and a page
    // step moves a full screen of rows.
    m_scroll->setRange(0, m_model.scrollMaximum());
    m_scroll->setSingleStep(1);
    m_scroll->setPageStep(CValueListDlg::Rows);
    m_scroll->setTracking(false); // moving the thumb does nothing until it is released
    m_scroll->setEnabled(m_model.scrollEnabled());
    m_scroll->setAccessibleName(QStringLiteral("Rows"));
    // A refused focused entry puts the bar back at the model's top under a QSignalBlocker, so that
    // reset does not re-enter this handler and the model keeps its old top.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        if (!takeFocusedRow()) {
            const QSignalBlocker block(m_scroll);
            m_scroll->setValue(m_model.top());
            return;
        }
        m_model.scrollTo(value);
        showRows();
    });
    auto* body = new QHBoxLayout;
    body->addLayout(grid);
    body->addWidget(m_scroll);

    auto* buttons = new QDialogButtonBox;
    QPushButton* update = buttons->addButton(QStringLiteral("&Update"), QDialogButtonBox::AcceptRole);
    update->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    if (m_model.hasPatternButtons()) {
        QPushButton* from = buttons->addButton(QStringLiteral("From File"), QDialogButtonBox::ActionRole);
        QPushButton* to = buttons->addButton(QStringLiteral("To File"), QDialogButtonBox::ActionRole);
        // Rows are redrawn only when the load handler reports that it replaced the values.
        connect(from, &QPushButton::clicked, this, [this] {
            if (m_loadPattern && m_loadPattern(m_model))
                showRows();
        });
        // The focused row is taken first so the file holds what is on screen; a refused entry
        // saves nothing.
        connect(to, &QPushButton::clicked, this, [this] {
            if (takeFocusedRow() && m_savePattern)
                m_savePattern(m_model);
        });
        QPushButton* paste = buttons->addButton(QStringLiteral("&Paste"), QDialogButtonBox::ActionRole);
        paste->setToolTip(QStringLiteral("Fill the list from the clipboard's lines, one value a line"));
        // With no edit focused yet, m_focusRow is −1 and the paste starts at row 0.
        connect(paste, &QPushButton::clicked, this, [this] { pasteRows(std::max(0, m_focusRow)); });
    }
    // Goes to the overridden accept, which checks the focused row before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &CValueListDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(body);
    layout->addWidget(buttons);
    showRows();
}

// Rows past the last entry are hidden but still relabelled; the hex labels appear only on visible
// rows.
void CValueListDialog::showRows()
{
    for (int r = 0; r < CValueListDlg::Rows; ++r) {
        const bool visible = m_model.rowVisible(r);
        m_labels[r]->setVisible(visible);
        m_labels[r]->setText(m_model.rowLabel(r));
        if (m_on[r]) {
            m_on[r]->setVisible(visible);
            m_off[r]->setVisible(visible);
            (m_model.rowOn(r) ? m_on[r] : m_off[r])->setChecked(true);
            // Each row's buttons are named by their coil.
            m_on[r]->setAccessibleName(m_model.rowLabel(r) + QStringLiteral(" On"));
            m_off[r]->setAccessibleName(m_model.rowLabel(r) + QStringLiteral(" Off"));
        } else {
            m_edits[r]->setVisible(visible);
            m_edits[r]->setText(m_model.rowText(r));
            m_hexLabels[r]->setVisible(visible && m_model.hexLabelsVisible());
        }
    }
}

bool CValueListDialog::takeRow(int row)
{
    QString caption, message;
    // On success the edit shows the model's formatted text, so "12" in an unsigned list becomes
    // "00012".
    if (m_model.takeRowText(row, m_edits[row]->text(), caption, message)) {
        m_edits[row]->setText(m_model.rowText(row));
        return true;
    }
    // The entry shows its stored value again; the message box taking the focus from the edit checks
    // nothing.
    showRows();
    m_refusing = true;
    m_prompter.messageBox(message, caption, CPrompter::Warning, CPrompter::Ok);
    m_refusing = false;
    // Focus goes back to the refused edit with its text selected, ready to be typed over.
    m_edits[row]->setFocus();
    m_edits[row]->selectAll();
    return false;
}

bool CValueListDialog::takeFocusedRow()
{
    // Coil rows have no text, and −1 means no edit has had the focus yet; both count as accepted.
    if (m_model.kind() == CValueListDlg::Kind::Coils || m_focusRow < 0)
        return true;
    return takeRow(m_focusRow);
}

void CValueListDialog::accept()
{
    // A refused entry keeps the dialog open.
    if (!takeFocusedRow())
        return;
    QDialog::accept();
}

void CValueListDialog::pasteRows(int row)
{
    // A refused focused entry cancels the paste; an accepted one is stored first, since showRows
    // below replaces every edit's text.
    if (!takeFocusedRow())
        return;
    QString caption, message;
    // A negative count means a line was refused and the model is unchanged.
    if (m_model.pasteLines(row, QGuiApplication::clipboard()->text(), caption, message) < 0)
        m_prompter.messageBox(message, caption, CPrompter::Warning, CPrompter::Ok);
    showRows();
}

// Returning true consumes the key press so the edit does not paste as well; trimmed() lets one
// value with a trailing newline still paste into the edit.
bool CValueListDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Several lines pasted into a row fill the rows from there on; a single line goes into the edit.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) &&
        QGuiApplication::clipboard()->text().trimmed().contains(QLatin1Char('\n'))) {
        for (int r = 0; r < CValueListDlg::Rows; ++r) {
            if (m_edits[r] && m_edits[r] == watched) {
                pasteRows(r);
                return true;
            }
        }
    }
    // FocusIn is recorded and passed on; m_focusRow keeps the last focused edit even after the
    // focus moves to a button.
    if (event->type() == QEvent::FocusIn) {
        for (int r = 0; r < CValueListDlg::Rows; ++r) {
            if (m_edits[r] == watched)
                m_focusRow = r;
        }
    }
    return QDialog::eventFilter(watched, event);
}
