#include "app/WidgetPrompter.h"

#include "display/Colour.h"
#include "display/FontRecord.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

int CWidgetPrompter::messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons)
{
    QMessageBox box(m_parent);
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
    return QFileDialog::getOpenFileName(m_parent, caption, directory, filter);
}

QString CWidgetPrompter::saveFileName(const QString& caption, const QString& filter,
                                      const QString& suggestion)
{
    return QFileDialog::getSaveFileName(m_parent, caption, suggestion, filter);
}

bool CWidgetPrompter::chooseColour(quint32& colour)
{
    const QColor chosen = QColorDialog::getColor(Colour::toQColor(colour), m_parent);
    if (!chosen.isValid())
        return false;
    colour = Colour::fromQColor(chosen);
    return true;
}

bool CWidgetPrompter::chooseFont(CFontRecord& font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font.toQFont(), m_parent);
    if (!ok)
        return false;
    font = CFontRecord::fromQFont(chosen);
    return true;
}
