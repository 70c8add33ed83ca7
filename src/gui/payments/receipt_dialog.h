// The receipt dialog: 宛名 with honorific, 但し書き, the amount, whether the tax is stated, and
// where the receipt goes — printed on paper (the PDF for printing, with the stamp box when the
// duty applies) or sent only as a PDF by mail.
#pragma once

#include "receipts/receipts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace orvane {

enum class ReceiptDestination {
    PrintSave, // the PDF for printing, saved under a chosen name
    PrintOpen, // the PDF for printing, opened in a tab
    Mail,      // a PDF sent by mail: no paper, no stamp
};

class ReceiptDialog : public QDialog
{
    Q_OBJECT
public:
    // method: how the money came (a card payment needs no stamp); received: the most it may state.
    ReceiptDialog(const ReceiptRequest &proposal, const QString &method, std::int64_t received,
                  QWidget *parent = nullptr);

    // The request as typed; nothing while the amount cannot be read.
    std::optional<ReceiptRequest> request() const;
    ReceiptDestination destination() const { return m_destination; }

private:
    void choose(ReceiptDestination destination);
    void update_stamp_hint();

    ReceiptRequest m_proposal;
    QString m_method;
    std::int64_t m_received = 0;
    ReceiptDestination m_destination = ReceiptDestination::PrintSave;
    QLineEdit *m_addressee = nullptr;
    QComboBox *m_honorific = nullptr;
    QLineEdit *m_proviso = nullptr;
    QLineEdit *m_amount = nullptr;
    QCheckBox *m_tax_stated = nullptr;
    QLabel *m_stamp = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace orvane
