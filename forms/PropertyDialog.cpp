/*
 * Builds a Qt window from a CPropertyDlg model and keeps the two in step. The constructor builds
 * one widget per model control, records it by control id, and then copies the model's state into
 * the widgets. Each user action goes into the model first. Every action except typing then calls
 * showModel, which rewrites every widget from the model. OK asks the model to accept, and the
 * window closes only if the model agrees.
 */
#include "forms/PropertyDialog.h"

#include "link/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

CPropertyDialog::CPropertyDialog(CPropertyDlg& model, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_model(model)
{
    // The caption is virtual, so each concrete dialog model supplies its own title.
    setWindowTitle(m_model.caption());
    // build must run before showModel, because showModel finds widgets through m_widgets, which
    // build fills.
    build();
    showModel();
}

QWidget* CPropertyDialog::widget(int id) const
{
    // Returns nullptr for an id with no widget, such as the 0 that failedControl holds before any
    // refusal.
    const auto it = m_widgets.find(id);
    return it == m_widgets.end() ? nullptr : it->second;
}

void CPropertyDialog::build()
{
    // Sections in the order the model names them: the controls outside any box first, then each box.
    struct Section
    {
        QString title;
        QFormLayout* form = nullptr;
        QWidget* widget = nullptr;
        int rows = 0;
    };
    std::vector<Section> sections;
    // Finds the section for a box title or appends a new one, so sections keep the order of first
    // mention. The returned reference is only used before the next call, because push_back may
    // move the vector.
    const auto sectionFor = [&sections](const QString& box) -> Section& {
        for (Section& s : sections) {
            if (s.title == box)
                return s;
        }
        Section s;
        s.title = box;
        // The unboxed section is a plain widget with zero margins, so its rows line up with the
        // group boxes beside it.
        if (box.isEmpty()) {
            s.widget = new QWidget;
            s.form = new QFormLayout(s.widget);
            s.form->setContentsMargins(0, 0, 0, 0);
        } else {
            auto* group = new QGroupBox(box);
            s.form = new QFormLayout(group);
            s.widget = group;
        }
        sections.push_back(s);
        return sections.back();
    };
    // Creating the unboxed section first keeps it ahead of every group box, even when a boxed
    // control comes first in the list.
    sectionFor(QString());

    for (const CPropertyDlg::Control& c : m_model.controls()) {
        Section& section = sectionFor(c.box);
        const int id = c.id;
        QWidget* w = nullptr;
        switch (c.type) {
        case CPropertyDlg::Type::Edit: {
            auto* edit = new QLineEdit;
            if (c.maxLength > 0)
                edit->setMaxLength(c.maxLength);
            // textEdited fires only on typing, not on setText, so showModel's writes never echo
            // back into the model. Typing does not redraw the dialog.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, id](const QString& t) { m_model.setText(id, t); });
            section.form->addRow(c.label, edit);
            w = edit;
            break;
        }
        case CPropertyDlg::Type::Check: {
            auto* box = new QCheckBox(c.label);
            // The model toggles the check box, or ignores the click if the control is disabled.
            // showModel then sets the box back to the model's state.
            connect(box, &QCheckBox::clicked, this, [this, id] {
                m_model.click(id);
                showModel();
            });
            section.form->addRow(box);
            w = box;
            break;
        }
        case CPropertyDlg::Type::Radio: {
            auto* radio = new QRadioButton(c.label);
            radio->setAutoExclusive(false); // the model keeps each group to one choice
            connect(radio, &QRadioButton::clicked, this, [this, id] {
                m_model.click(id);
                showModel();
            });
            section.form->addRow(radio);
            w = radio;
            break;
        }
        case CPropertyDlg::Type::Combo: {
            auto* combo = new QComboBox;
            // activated fires only for a user's choice, not when showModel sets the index.
            connect(combo, &QComboBox::activated, this, [this, id](int index) {
                m_model.select(id, index);
                showModel();
            });
            section.form->addRow(c.label, combo);
            w = combo;
            break;
        }
        case CPropertyDlg::Type::List: {
            auto* list = new QListWidget;
            list->setMinimumHeight(120);
            // currentRowChanged also fires on setCurrentRow and clear, but showModel blocks the
            // list's signals while it writes.
            connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
                m_model.select(id, row);
                showModel();
            });
            connect(list, &QListWidget::itemDoubleClicked, this, [this, id] {
                m_model.doubleClick(id);
                showModel();
            });
            if (c.label.isEmpty())
                section.form->addRow(list);
            else
                section.form->addRow(c.label, list);
            w = list;
            break;
        }
        case CPropertyDlg::Type::Button: {
            auto* button = new QPushButton(c.label);
            // Without auto-default, Enter does not press these buttons and instead reaches the
            // default "Update" button.
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, id] {
                m_model.click(id);
                showModel();
            });
            section.form->addRow(button);
            w = button;
            break;
        }
        }
        // A field without a label of its own is named by its group box; a list box by its label too (a
        // list's label is not read as its name).
        if (c.label.isEmpty())
            w->setAccessibleName(c.box);
        else if (c.type == CPropertyDlg::Type::List)
            w->setAccessibleName(QString(c.label).remove(QLatin1Char('&')));
        // The row count sets the section's height when columns are chosen; a section with no rows
        // is dropped.
        ++section.rows;
        m_widgets[id] = w;
    }

    // Two columns, each section going to the shorter one.
    auto* columns = new QHBoxLayout;
    QVBoxLayout* column[2] = {new QVBoxLayout, new QVBoxLayout};
    int height[2] = {0, 0};
    for (const Section& s : sections) {
        // A section with no controls is deleted rather than shown. This is usually the unboxed
        // section when every control is in a box.
        if (s.rows == 0) {
            delete s.widget;
            continue;
        }
        // A tie goes to the left column. For sections of 3, 2 and 2 rows, the heights go 4/0, then
        // 4/3, then 4/6.
        const int k = height[1] < height[0] ? 1 : 0;
        column[k]->addWidget(s.widget);
        // The extra 1 counts the box's title line against the column.
        height[k] += s.rows + 1;
    }
    for (QVBoxLayout* c : column) {
        // The stretch holds the sections at the top of each column.
        c->addStretch();
        columns->addLayout(c);
    }

    auto* buttons = new QDialogButtonBox;
    QPushButton* update = buttons->addButton(CPropertyDlg::okText(), QDialogButtonBox::AcceptRole);
    update->setDefault(true);
    buttons->addButton(CPropertyDlg::cancelText(), QDialogButtonBox::RejectRole);
    // This connects to this class's accept so the model can refuse; reject closes the dialog at
    // once.
    connect(buttons, &QDialogButtonBox::accepted, this, &CPropertyDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(buttons);
}

void CPropertyDialog::showModel()
{
    for (const CPropertyDlg::Control& c : m_model.controls()) {
        QWidget* w = widget(c.id);
        if (!w)
            continue;
        // Blocking signals keeps the writes below from re-entering the model through the slots
        // connected in build.
        const QSignalBlocker block(w);
        w->setEnabled(c.enabled);
        switch (c.type) {
        case CPropertyDlg::Type::Edit: {
            auto* edit = static_cast<QLineEdit*>(w);
            // Text is set only when it differs, so the cursor of an edit being typed in is not
            // reset.
            if (edit->text() != c.text)
                edit->setText(c.text);
            break;
        }
        case CPropertyDlg::Type::Check:
        case CPropertyDlg::Type::Radio:
            static_cast<QAbstractButton*>(w)->setChecked(c.checked);
            break;
        case CPropertyDlg::Type::Combo: {
            auto* combo = static_cast<QComboBox*>(w);
            QStringList shown;
            for (int i = 0; i < combo->count(); ++i)
                shown << combo->itemText(i);
            // Entries are rebuilt only when they differ. The current index is then set either way,
            // and -1 clears the choice.
            if (shown != c.items) {
                combo->clear();
                combo->addItems(c.items);
            }
            combo->setCurrentIndex(c.current);
            break;
        }
        case CPropertyDlg::Type::List: {
            auto* list = static_cast<QListWidget*>(w);
            QStringList shown;
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
            if (shown != c.items) {
                list->clear();
                list->addItems(c.items);
            }
            list->setCurrentRow(c.current);
            break;
        }
        // A button has no state besides its enabled flag.
        case CPropertyDlg::Type::Button:
            break;
        }
    }
}

void CPropertyDialog::accept()
{
    QString message;
    if (!m_model.accept(message)) {
        // The dialog stays open after a refusal. The control the model named gets the focus, and
        // an edit's text is selected so typing replaces it.
        m_prompter.messageBox(message, windowTitle(), CPrompter::Warning);
        if (QWidget* w = widget(m_model.failedControl())) {
            w->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                edit->selectAll();
        }
        return;
    }
    QDialog::accept();
}
