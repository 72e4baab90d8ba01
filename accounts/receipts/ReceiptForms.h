#pragma once
// The windows of the receipts, put into the dispatcher.

namespace quenlar {

// Registers the receipt, the appointment-receipt settings, the itemised
// receipt and its period input with the dispatcher.
void registerReceiptWindows();

} // namespace quenlar
