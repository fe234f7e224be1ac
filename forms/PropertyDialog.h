#pragma once

#include "forms/PropertyDlg.h"

#include <QDialog>

#include <map>

class CPrompter;
class QWidget;

// The window of any item property dialog: one widget per control of its CPropertyDlg, in the model's
// group boxes, with "&Update" and "&Delete". Typing goes into the model as it happens, clicks and
// choices are forwarded, and after each the widgets show the model again (texts, states, enabled
// flags). OK asks the model; a refused field gets a message box and the focus.
class CPropertyDialog : public QDialog
{
    Q_OBJECT

public:
    CPropertyDialog(CPropertyDlg& model, CPrompter& prompter, QWidget* parent = nullptr);

    // The widget that shows a control.
    QWidget* widget(int id) const;

public Q_SLOTS:
    void accept() override;

private:
    CPrompter& m_prompter;
    void build();
    void showModel();

    CPropertyDlg& m_model;
    std::map<int, QWidget*> m_widgets;
};
