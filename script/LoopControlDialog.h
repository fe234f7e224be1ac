#pragma once

#include "script/LoopControl.h"

#include <QDialog>

class CPrompter;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The "Test Loop Control" dialog over a CLoopControl: each edit is enabled only while its check box
// says so; OK checks the ranges and, when they hold, leaves the results in the model.
class CLoopControlDialog : public QDialog
{
    Q_OBJECT

public:
    CLoopControlDialog(CLoopControl& model, CPrompter& prompter, QWidget* parent = nullptr);

    QCheckBox* logCheck() const { return m_log; }
    QLineEdit* pathEdit() const { return m_path; }
    QPushButton* browseButton() const { return m_browse; }
    QCheckBox* continuousCheck() const { return m_continuous; }
    QLineEdit* countEdit() const { return m_count; }
    QCheckBox* delayCheck() const { return m_delay; }
    QLineEdit* millisecondsEdit() const { return m_milliseconds; }

    void accept() override;

private:
    void takeEdits();
    void updateEnabled();
    void browse();

    CLoopControl& m_model;
    CPrompter& m_prompter;
    QCheckBox* m_log;
    QLineEdit* m_path;
    QPushButton* m_browse;
    QCheckBox* m_continuous;
    QLineEdit* m_count;
    QCheckBox* m_delay;
    QLineEdit* m_milliseconds;
};
