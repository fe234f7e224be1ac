#pragma once

#include "forms/FormPrompter.h"

class QWidget;

// The form window's answers to a form's questions: simple input dialogs over the window (the password
// entry shows dots).
class CFormWidgetPrompter : public CFormPrompter
{
public:
    explicit CFormWidgetPrompter(QWidget* parent) : m_parent(parent) {}

    bool enterValue(CFormValueDlg& dlg) override;
    bool chooseEntry(const QStringList& texts, int& index) override;
    bool enterPassword(const QString& title, QString& password) override;

private:
    QWidget* m_parent;
};
