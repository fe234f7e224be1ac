#pragma once

#include "link/DialogRegistry.h"
#include "link/Prompter.h"

#include <functional>

class QWidget;

// The prompter of the windowed application: standard message boxes and choosers over the main window,
// and the dialog of every model that each folder's widget code registered.
class CWidgetPrompter final : public CPrompter
{
public:
    explicit CWidgetPrompter(QWidget* parent = nullptr);
    void setParent(QWidget* parent) { m_parent = parent; }
    // The window whose commands run now (the active scan, form or chart window): its own dialogs
    // belong to it. Without one they stand over the parent.
    void setActiveWindow(std::function<QWidget*()> activeWindow) { m_activeWindow = std::move(activeWindow); }

    int messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
    QString openFileName(const QString& caption, const QString& filter, const QString& directory) override;
    QString saveFileName(const QString& caption, const QString& filter, const QString& suggestion) override;
    bool chooseColour(quint32& colour) override;
    bool chooseFont(CFontRecord& font) override;
    bool runDialog(CDialogModel& model) override;

    const CDialogRegistry& dialogs() const { return m_dialogs; }

private:
    QWidget* m_parent;
    std::function<QWidget*()> m_activeWindow;
    CDialogRegistry m_dialogs;
};
