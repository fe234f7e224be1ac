/*
 * Binds each connection-dialog model type to the widget that shows it. Each binding builds the
 * dialog on the given parent, runs it modally and reports whether the user accepted it. Two models
 * use the generic addDialog; the others use lambdas because their widgets need further constructor
 * arguments.
 */
#include "link/LinkDialogs.h"

#include "link/BusScanDialog.h"
#include "link/ConnectDialog.h"
#include "link/DialogRegistry.h"
#include "link/DisconnectDialog.h"
#include "link/ProtoDialog.h"
#include "link/SerialPortsDialog.h"

namespace LinkDialogs {

void registerIn(CDialogRegistry& registry)
{
    registry.add<CDisconnectDlg>([](CDisconnectDlg& model, CPrompter&, QWidget* parent) {
        CDisconnectDialog dialog(model, parent);
        return dialog.exec() == QDialog::Accepted;
    });
    registry.add<CConnectDlg>([](CConnectDlg& model, CPrompter& prompter, QWidget* parent) {
        // This dialog also gets the model's protocol selections and the prompter.
        CConnectDialog dialog(model, model.protocolSelections, prompter, parent);
        return dialog.exec() == QDialog::Accepted;
    });
    registry.addDialog<CProtoDlg, CProtoDialog>();
    // Scan Bus stays open while it scans; a double-click on a found slave opens its block at once.
    registry.add<CBusScanDlg>([](CBusScanDlg& model, CPrompter&, QWidget* parent) {
        // The callback holds the model by reference, which is sound only because it can fire only
        // while exec() runs and the model is alive; each call emits blockOpened on the model.
        CBusScanDialog dialog(
            model, [&model](const CBusScanDlg::Block& block) { Q_EMIT model.blockOpened(block); }, parent);
        return dialog.exec() == QDialog::Accepted;
    });
    registry.addDialog<CSerialPortsDlg, CSerialPortsDialog>();
}

} // namespace LinkDialogs
