#pragma once

#include <QAccessibleWidget>

#include <map>
#include <utility>

class CQuorvel64View;

// What screen readers see of a scan window's data view: a table whose rows are the points in the
// window, each with its address label and its value as text, the status line as the table's
// description, the current point as the focused cell, and a change of the current point's value as a
// change of that cell's name.
class CDataViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    enum Column
    {
        LabelColumn,
        ValueColumn,
        ColumnCount
    };

    explicit CDataViewAccessible(CQuorvel64View* view);
    ~CDataViewAccessible() override;

    // Registers the interface with Qt's accessibility for every data view (once).
    static void install();
    // Tells screen readers that the current point moved to `index`, or that its value changed.
    static void pointFocused(CQuorvel64View& view, int index);
    static void valueChanged(CQuorvel64View& view, int index);

    CQuorvel64View* view() const;
    // The cell of point `index` (its label or its value), made once and kept while the view lives.
    QAccessibleInterface* pointCell(int index, int column) const;
    // The child index of a point's cell: two per visible row; -1 when the point is not in the window.
    int childIndex(int index, int column) const;

    // The widget part.
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // The table part.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return ColumnCount; }
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    // Selection stays with the keys and the mouse.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    mutable std::map<std::pair<int, int>, QAccessible::Id> m_cells;
};
