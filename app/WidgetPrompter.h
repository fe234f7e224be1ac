#pragma once

#include "link/Prompter.h"

class QWidget;

// The prompter of the windowed application: standard message boxes and choosers over the main window.
class CWidgetPrompter final : public CPrompter
{
public:
    explicit CWidgetPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    int messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
    QString openFileName(const QString& caption, const QString& filter, const QString& directory) override;
    QString saveFileName(const QString& caption, const QString& filter, const QString& suggestion) override;
    bool chooseColour(quint32& colour) override;
    bool chooseFont(CFontRecord& font) override;

private:
    QWidget* m_parent;
};
