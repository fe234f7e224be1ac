#pragma once

#include <QObject>

#include <functional>

class QLineEdit;

// Return and Enter in the watched edits of a write dialog run the dialog's confirmation instead of
// reaching the edit. The confirmation checks every field itself, the one with the focus included, so a
// value that fails its check is refused once and the dialog stays open. Left to the edit, the key would
// first run the edit's focus-loss check (which puts the last good value back) and then press the
// default button, which would send that old value.
class CReturnConfirms : public QObject
{
    Q_OBJECT

public:
    CReturnConfirms(std::function<void()> confirm, QObject* parent);

    void watch(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_confirm;
};
