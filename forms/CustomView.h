#pragma once

#include "forms/FormScreen.h"

#include <QWidget>

class CPrompter;
class CQuorvel64Doc;
class QPrinter;

// The view of a document in form mode: shows the form's picture with the editor's marks over it,
// forwards the mouse and the editing keys to the form, and runs Lock, UnLock, printing and print
// preview. The form itself (drawing, polling, editing, what a click means) is the screen it holds.
//
// Keys while the form is edited: the arrows move the current item by a pixel (with Shift by ten), Ctrl
// with the arrows resizes it, Delete removes it, Return opens its properties, Tab steps to the next
// item, Ctrl+Z undoes the last change.
class CCustomView : public QWidget
{
    Q_OBJECT

public:
    CCustomView(CQuorvel64Doc& doc, CPrompter& prompter, QWidget* parent = nullptr);
    ~CCustomView() override;

    CFormScreen& screen() { return m_screen; }

    void lock() { m_screen.lock(); }
    // The Edit menu of a form.
    void undo() { m_screen.undo(); }
    void deleteItem() { m_screen.deleteCurrent(); }
    void itemProperties() { m_screen.editCurrent(); }
    void unlock() { m_screen.unlock(); }
    // The print dialog, then one page of the form. False when the job failed (not when cancelled), with
    // what the user is told in `failure`.
    bool print(QString& failure);
    void printPreview();
    // One page of the form on the printer; false when the printer cannot be opened or reports an error.
    bool printTo(QPrinter& printer);

    // Room for every item, within sensible window sizes.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab steps through the items while the form is edited.
    bool focusNextPrevChild(bool next) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CQuorvel64Doc& m_doc;
    CPrompter& m_prompter;
    CFormScreen m_screen;
    bool m_shown = false;
    bool m_settled = false; // shown and first laid out
};
