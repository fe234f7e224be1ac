#pragma once

// The model of a modal dialog: its fields, checks and OK logic without a window. The prompter shows it
// (CPrompter::runDialog): the application finds the window registered for the model's type, a test
// answers by the model's type.
class CDialogModel
{
public:
    CDialogModel() = default;
    CDialogModel(const CDialogModel&) = default;
    CDialogModel& operator=(const CDialogModel&) = default;
    CDialogModel(CDialogModel&&) = default;
    CDialogModel& operator=(CDialogModel&&) = default;
    virtual ~CDialogModel() = default;
};
