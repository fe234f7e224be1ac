#pragma once

#include "forms/FormPrompter.h"

class CPrompter;
class QWidget;

// The form window's answers to a form's questions: simple input dialogs over the window (the password
// entry shows dots), the insert list, the property dialogs and the value lists.
class CFormWidgetPrompter : public CFormPrompter
{
public:
    CFormWidgetPrompter(QWidget* parent, CPrompter& prompter) : m_parent(parent), m_prompter(prompter) {}

    bool enterValue(CFormValueDlg& dlg) override;
    bool chooseEntry(const QStringList& texts, int& index) override;
    bool enterPassword(const QString& title, QString& password) override;
    bool chooseInsertKind(const QStringList& texts, int& index) override;
    bool runDialog(CPropertyDlg& dlg) override;
    bool editValues(CValueListDlg& list, const QString& title) override;

private:
    QWidget* m_parent;
    CPrompter& m_prompter;
};
