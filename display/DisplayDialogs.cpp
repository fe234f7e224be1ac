/*
 * Registers with the dialog registry, for each display dialog model, the function that shows its
 * Qt dialog for that model and reports whether it was accepted. Most functions make the dialog on
 * the stack and run it modally.
 */
#include "display/DisplayDialogs.h"

#include "display/ArrayDialog.h"
#include "display/ChartRangeDialog.h"
#include "display/ChartRangeDlg.h"
#include "display/PrintDlg.h"
#include "display/SaveFreqDialog.h"
#include "link/DialogRegistry.h"

#include <QPrintDialog>

namespace DisplayDialogs {

void registerIn(CDialogRegistry& registry)
{
    registry.add<CSaveFreqDlg>([](CSaveFreqDlg& model, CPrompter&, QWidget* parent) {
        CSaveFreqDialog dialog(model, parent);
        return dialog.exec() == QDialog::Accepted;
    });
    registry.addDialog<CArrayDlg, CArrayDialog>();
    registry.add<CChartRangeDlg>(
        [](CChartRangeDlg& model, CPrompter& prompter, QWidget* parent) {
            // A model without a chart is refused without showing a window.
            if (!model.chart())
                return false;
            CChartRangeDialog dialog(model, *model.chart(), model.pen(), prompter, parent);
            return dialog.exec() == QDialog::Accepted;
        },
        CDialogRegistry::Owner::ActiveWindow);
    registry.add<CPrintDlg>([](CPrintDlg& model, CPrompter&, QWidget* parent) {
        QPrintDialog dialog(&model.printer(), parent);
        if (!model.title().isEmpty())
            dialog.setWindowTitle(model.title());
        // A one-page print offers only print-to-file and page size among the dialog's options.
        if (model.onePage())
            dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace DisplayDialogs
