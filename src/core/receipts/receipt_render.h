// The receipt document (領収書) in the documents' own style: number and date, addressee with
// honorific, the amount received large, 但し書き, the amounts per tax rate, how it was paid, the
// issuer with registration number and seal, the 「収入印紙」 box where the duty applies, and
// 「再発行」 on a second issue.
#pragma once

#include "db/records.h"
#include "receipts/receipts.h"
#include "receipts/stamp_duty.h"

#include <QString>

namespace orvane {

// Whether this receipt, leaving as output, carries the stamp box and what duty it owes.
StampDecision receipt_stamp(const Receipt &receipt, ReceiptOutput output);

// What the user is told before printing: the band's duty, or empty when no stamp is needed.
QString receipt_stamp_notice(const StampDecision &stamp);

QString render_receipt_html(const Receipt &receipt, ReceiptOutput output, const Settings &settings);

// "領収書_山田商事_R-2026-00001.pdf"
QString receipt_pdf_filename(const Receipt &receipt);

} // namespace orvane
