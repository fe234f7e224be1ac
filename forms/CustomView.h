#pragma once

#include "forms/FormScreen.h"
#include "forms/FormWidgetPrompter.h"

#include <QWidget>

class CPrompter;
class CQuorvel64Doc;
class QPrinter;

// The view of a document in form mode: shows the form's picture, forwards the left button to the form,
// and runs Lock, UnLock, printing and print preview. The form itself (drawing, polling, what a click
// means) is the screen it holds.
class CCustomView : public QWidget
{
    Q_OBJECT

public:
    CCustomView(CQuorvel64Doc& doc, CPrompter& prompter, QWidget* parent = nullptr);
    ~CCustomView() override;

    CFormScreen& screen() { return m_screen; }

    void lock() { m_screen.lock(); }
    void unlock() { m_screen.unlock(); }
    // The print dialog, then one page of the form.
    void print();
    void printPreview();
    // One page of the form on the printer.
    void printTo(QPrinter& printer);

    // Room for every item, within sensible window sizes.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CQuorvel64Doc& m_doc;
    CFormWidgetPrompter m_formPrompter;
    CFormScreen m_screen;
    bool m_shown = false;
    bool m_settled = false; // shown and first laid out
};
