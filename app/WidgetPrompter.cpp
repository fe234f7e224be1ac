/*
 * Implements the prompter with Qt widgets: message boxes and file, colour and font choosers shown
 * over a parent widget, and model dialogs run through a registry that each module's dialogs fill
 * at construction. Colours and fonts are converted between the application's records and Qt types
 * in both directions. A cancelled chooser returns false and leaves its argument unchanged.
 */
#include "app/WidgetPrompter.h"

#include "app/AutoStartDialog.h"
#include "app/AutoStartDlg.h"
#include "display/DisplayDialogs.h"
#include "forms/FormDialogs.h"
#include "link/Colour.h"
#include "link/FontRecord.h"
#include "link/Fonts.h"
#include "link/LinkDialogs.h"
#include "script/ScriptDialogs.h"
#include "write/WriteDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

namespace {

// File dialog filters may come as pairs of description and pattern separated by "|" and ended by "||"
// ("Text Files (*.txt) | *.txt | All Files (*.*) | *.* ||"); the file dialog wants "Text Files (*.txt);;
// All Files (*.*)". Filters without "|" are taken as they are.
QString toDialogFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Works on pairs: "Text Files (*.txt) | *.txt | All Files (*.*) | *.* ||" splits into six
    // parts, the last two empty; pairs 0–1 and 2–3 give "Text Files (*.txt);;All Files (*.*)", and
    // the empty pair ends the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString pattern = parts[i + 1].trimmed();
        // An empty part ends the list, which is how the closing "||" ends it; any pairs after it
        // are dropped.
        if (description.isEmpty() || pattern.isEmpty())
            break;
        // A description without a parenthesis gets its pattern appended: "Images | *.png" becomes
        // "Images (*.png)".
        filters << (description.contains(QLatin1Char('('))
                        ? description
                        : QStringLiteral("%1 (%2)").arg(description, pattern));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

CWidgetPrompter::CWidgetPrompter(QWidget* parent) : m_parent(parent)
{
    LinkDialogs::registerIn(m_dialogs);
    DisplayDialogs::registerIn(m_dialogs);
    WriteDialogs::registerIn(m_dialogs);
    ScriptDialogs::registerIn(m_dialogs);
    FormDialogs::registerIn(m_dialogs);
    m_dialogs.addDialog<CAutoStartDlg, CAutoStartDialog>();
}

int CWidgetPrompter::messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons)
{
    QMessageBox box(m_parent);
    // An empty caption falls back to the application name.
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral("Quorvel64") : caption);
    box.setText(text);
    switch (icon) {
    case Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Question:
        box.setIcon(QMessageBox::Question);
        break;
    case NoIcon:
        break;
    }
    switch (buttons) {
    case Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Cancel and any other result, such as closing the box without a button, map to AnswerCancel.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return AnswerOk;
    case QMessageBox::Yes:
        return AnswerYes;
    case QMessageBox::No:
        return AnswerNo;
    default:
        return AnswerCancel;
    }
}

QString CWidgetPrompter::openFileName(const QString& caption, const QString& filter, const QString& directory)
{
    return QFileDialog::getOpenFileName(m_parent, caption, directory, toDialogFilter(filter));
}

QString CWidgetPrompter::saveFileName(const QString& caption, const QString& filter,
                                      const QString& suggestion)
{
    return QFileDialog::getSaveFileName(m_parent, caption, suggestion, toDialogFilter(filter));
}

bool CWidgetPrompter::chooseColour(quint32& colour)
{
    const QColor chosen = QColorDialog::getColor(Colour::toQColor(colour), m_parent);
    // An invalid colour is what the dialog returns when it is cancelled.
    if (!chosen.isValid())
        return false;
    colour = Colour::fromQColor(chosen);
    return true;
}

bool CWidgetPrompter::chooseFont(CFontRecord& font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, Fonts::toQFont(font), m_parent);
    if (!ok)
        return false;
    font = Fonts::fromQFont(chosen);
    return true;
}

bool CWidgetPrompter::runDialog(CDialogModel& model)
{
    // A dialog opened from an open dialog stands over it (and goes with it); a window's own dialog
    // belongs to that window; the rest stand over the main window.
    QWidget* parent = QApplication::activeModalWidget();
    // The active modal widget comes first, then the active window for dialogs registered as owned
    // by it, and then the main parent.
    if (!parent && m_activeWindow && m_dialogs.ownerOf(model) == CDialogRegistry::Owner::ActiveWindow)
        parent = m_activeWindow();
    return m_dialogs.run(model, *this, parent ? parent : m_parent);
}
