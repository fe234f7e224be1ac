/*
 * Presents the data view to screen readers through Qt accessibility as a two-column table (address
 * label, value) whose rows are only the points in the view's visible window. A factory, installed
 * once, makes one CDataViewAccessible per CQuorvel64View. Cells are made on demand by pointCell,
 * keyed by (point index, column), registered with Qt's registry and cached in m_cells, so one
 * point always gives the same cell until the table is deleted, and the table's destructor deletes
 * them. A cell keeps only its view and indices and reads its text, place and state from the view
 * and document on each query, so it follows new values and goes invalid when its point scrolls out
 * of the window. The static pointFocused and valueChanged raise events for a point's value cell
 * only while an assistive tool is active and the point is visible.
 */
#include "display/DataViewAccessible.h"

#include "display/DataLayout.h"
#include "display/DataText.h"
#include "display/DataView.h"
#include "link/StatusText.h"
#include "link/ValueFormat.h"
#include "scan/Quorvel64Doc.h"

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

namespace {

// One cell of the table: the label or the value of one point. It stands for the point, not for a row:
// scrolling gives it another row, and it is valid while its point is in the window.
class CPointCell : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // The view is held by QPointer, so every member below sees null once the widget is destroyed.
    CPointCell(CQuorvel64View* view, int index, int column) : m_view(view), m_index(index), m_column(column)
    {}

    bool isValid() const override
    {
        if (!m_view)
            return false;
        // The window is half-open: with first 40 and end 60, points 40 to 59 are valid.
        const auto [first, end] = m_view->visiblePoints();
        return m_index >= first && m_index < end;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The parent is the view's table interface, looked up each time through the registry.
    QAccessibleInterface* parent() const override { return table(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // Text is rebuilt from the document on every call, so a screen reader always hears the value
    // of the last poll.
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        const CQuorvel64Doc& doc = m_view->document();
        const CModbusMsg& d = doc.definition();
        const QString label = DataText::label(
            d, m_index,
            ValueFormat::addressStyle(doc.display().hexAddresses, doc.display().protocolAddresses));
        const QString value =
            DataText::value(d, m_index, doc.display().displayFormat, doc.connectionProtocol());
        // Name gives a label cell its label and a value cell its value; Value is given only by the
        // value cell.
        switch (t) {
        case QAccessible::Name:
            return m_column == CDataViewAccessible::LabelColumn ? label : value;
        case QAccessible::Value:
            return m_column == CDataViewAccessible::ValueColumn ? value : QString();
        case QAccessible::Description:
            // The value names the point it belongs to.
            return m_column == CDataViewAccessible::ValueColumn ? label : QString();
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // pointRect is in viewport coordinates; only the top-left corner is moved to the screen,
        // the size stays.
        const QRect line = m_view->pointRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(line.topLeft()), line.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.focusable = true;
        st.readOnly = true;
        st.selected = isSelected();
        // Both cells of the current point report focus, and only while the view itself has the
        // keyboard focus.
        st.focused = m_view->hasFocus() && m_view->currentPoint() == m_index;
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                    : nullptr;
    }

    // Selection is kept per point, so the two cells of a row are always selected together.
    bool isSelected() const override { return m_view && m_view->selection().contains(m_index); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override
    {
        // The label heads the value's row.
        CDataViewAccessible* t = tableOf();
        if (!t || m_column == CDataViewAccessible::LabelColumn)
            return {};
        // A value cell's row header is the label cell of the same point; a label cell has none.
        return {t->pointCell(m_index, CDataViewAccessible::LabelColumn)};
    }
    int columnIndex() const override { return m_column; }
    // The row counts from the first visible point: with first 40, point 43 is row 3.
    int rowIndex() const override { return m_view ? m_index - m_view->visiblePoints().first : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return tableOf(); }

private:
    // The registry hands back what dataViewFactory made for the view; the cast gives null for any
    // other interface.
    CDataViewAccessible* tableOf() const
    {
        return m_view
                   ? dynamic_cast<CDataViewAccessible*>(QAccessible::queryAccessibleInterface(m_view.data()))
                   : nullptr;
    }

    QPointer<CQuorvel64View> m_view;
    int m_index;
    int m_column;
};

// Qt calls this with the object's class name; returning null for any other key or object lets Qt
// look elsewhere for an interface.
QAccessibleInterface* dataViewFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("CQuorvel64View")) {
        if (auto* view = qobject_cast<CQuorvel64View*>(object))
            return new CDataViewAccessible(view);
    }
    return nullptr;
}

CDataViewAccessible* accessibleOf(CQuorvel64View& view)
{
    return dynamic_cast<CDataViewAccessible*>(QAccessible::queryAccessibleInterface(&view));
}

} // namespace

CDataViewAccessible::CDataViewAccessible(CQuorvel64View* view) : QAccessibleWidget(view, QAccessible::Table)
{}

// Each cached cell was registered in pointCell, so each is deleted through the registry by its id.
CDataViewAccessible::~CDataViewAccessible()
{
    for (const auto& [key, id] : m_cells)
        QAccessible::deleteAccessibleInterface(id);
}

void CDataViewAccessible::install()
{
    // The static flag keeps the factory from being installed twice when every view calls install.
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(dataViewFactory);
    }
}

void CDataViewAccessible::pointFocused(CQuorvel64View& view, int index)
{
    // Without an active assistive tool no event is sent and no cell is made.
    if (!QAccessible::isActive())
        return;
    CDataViewAccessible* table = accessibleOf(view);
    // A point outside the visible window has no child index and raises no event.
    if (!table || table->childIndex(index, ValueColumn) < 0)
        return;
    QAccessibleEvent event(table->pointCell(index, ValueColumn), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void CDataViewAccessible::valueChanged(CQuorvel64View& view, int index)
{
    if (!QAccessible::isActive())
        return;
    CDataViewAccessible* table = accessibleOf(view);
    if (!table || table->childIndex(index, ValueColumn) < 0)
        return;
    // NameChanged, because a value cell's Name is its value.
    QAccessibleEvent event(table->pointCell(index, ValueColumn), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

CQuorvel64View* CDataViewAccessible::view() const
{
    return static_cast<CQuorvel64View*>(widget());
}

QAccessibleInterface* CDataViewAccessible::pointCell(int index, int column) const
{
    // The index is checked only for being negative; a cell made for a point outside the window
    // exists but reports itself invalid.
    if (index < 0 || column < 0 || column >= ColumnCount)
        return nullptr;
    const auto key = std::make_pair(index, column);
    auto it = m_cells.find(key);
    if (it == m_cells.end()) {
        // Qt's registry owns the cell from here; the table deletes it when it goes.
        auto* cell = new CPointCell(view(), index, column);
        // The registry returns the id under which the cell is kept; the map stores that id, not
        // the pointer.
        it = m_cells.emplace(key, QAccessible::registerAccessibleInterface(cell)).first;
    }
    // The cell is fetched back through its id, both when it was just made and when it came from
    // the cache.
    return QAccessible::accessibleInterface(it->second);
}

int CDataViewAccessible::childIndex(int index, int column) const
{
    const auto [first, end] = view()->visiblePoints();
    if (index < first || index >= end || column < 0 || column >= ColumnCount)
        return -1;
    // Two children per row, label before value: with first 40, point 43's value cell is (43 - 40)
    // * 2 + 1 = 7.
    return (index - first) * ColumnCount + column;
}

QAccessible::Role CDataViewAccessible::role() const
{
    return QAccessible::Table;
}

QAccessible::State CDataViewAccessible::state() const
{
    // The widget's own state is kept; read-only and the selection flags are added because points
    // can be selected but not edited.
    QAccessible::State st = QAccessibleWidget::state();
    st.readOnly = true;
    st.multiSelectable = true;
    st.extSelectable = true;
    return st;
}

QString CDataViewAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        const QString name = view()->accessibleName();
        // An unnamed view is still announced with a fixed name.
        return name.isEmpty() ? QStringLiteral("Scan data") : name;
    }
    case QAccessible::Description:
        // The status line: the outcome of the last poll (empty after a good one).
        return StatusText::text(view()->document().definition().completionCode);
    default:
        return QAccessibleWidget::text(t);
    }
}

int CDataViewAccessible::childCount() const
{
    return rowCount() * ColumnCount;
}

QAccessibleInterface* CDataViewAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // The inverse of childIndex: child 7 is row 3, column 1.
    return cellAt(index / ColumnCount, index % ColumnCount);
}

int CDataViewAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || child->role() != QAccessible::Cell)
        return -1;
    // A linear search over every cell made so far; a cell whose point has left the window gets -1
    // from childIndex.
    for (const auto& [key, id] : m_cells) {
        if (QAccessible::accessibleInterface(id) == child)
            return childIndex(key.first, key.second);
    }
    return -1;
}

QAccessibleInterface* CDataViewAccessible::childAt(int x, int y) const
{
    const QPoint p = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const CDataLayout& layout = view()->layout();
    // Any point hit, in either column, gives the value cell; a miss gives null.
    const int index = layout.pointAt(p.x(), p.y(), view()->document().definition().quantity);
    return index == CDataLayout::NoPoint ? nullptr : pointCell(index, ValueColumn);
}

QAccessibleInterface* CDataViewAccessible::focusChild() const
{
    const int current = view()->currentPoint();
    // Null when the view lacks focus or its current point is scrolled out of the window.
    if (!view()->hasFocus() || childIndex(current, ValueColumn) < 0)
        return nullptr;
    return pointCell(current, ValueColumn);
}

void* CDataViewAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QAccessibleInterface* CDataViewAccessible::cellAt(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    // Row 0 is the first visible point, so the same row gives another cell after scrolling.
    return pointCell(view()->visiblePoints().first + row, column);
}

int CDataViewAccessible::rowCount() const
{
    const auto [first, end] = view()->visiblePoints();
    return end - first;
}

QList<int> CDataViewAccessible::selectedRows() const
{
    QList<int> rows;
    const auto [first, end] = view()->visiblePoints();
    // Selected points outside the window are dropped; the rest become rows counted from the first
    // visible point.
    for (const int i : view()->selection().points()) {
        if (i >= first && i < end)
            rows << i - first;
    }
    return rows;
}

int CDataViewAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

bool CDataViewAccessible::isRowSelected(int row) const
{
    return row >= 0 && row < rowCount() && view()->selection().contains(view()->visiblePoints().first + row);
}

int CDataViewAccessible::selectedCellCount() const
{
    // Whole rows are selected, so each selected row counts both of its cells.
    return selectedRowCount() * ColumnCount;
}

QList<QAccessibleInterface*> CDataViewAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows()) {
        for (int column = 0; column < ColumnCount; ++column)
            cells << cellAt(row, column);
    }
    return cells;
}

QString CDataViewAccessible::columnDescription(int column) const
{
    return column == LabelColumn   ? QStringLiteral("Address")
           : column == ValueColumn ? QStringLiteral("Value")
                                   : QString();
}

QString CDataViewAccessible::rowDescription(int row) const
{
    const QAccessibleInterface* label = cellAt(row, LabelColumn);
    // The row is described by its label cell's name; an out-of-range row gives an empty string.
    return label ? label->text(QAccessible::Name) : QString();
}
