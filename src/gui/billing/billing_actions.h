// The controller of the combined invoice: opened from the invoice list (where the delivery notes are
// printed from) and for a customer; a created invoice refreshes the lists.
#pragma once

#include "widgets/prompts.h"
#include "widgets/screen_service.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

class CombinedInvoiceDialog;

class BillingActions : public QObject
{
    Q_OBJECT
public:
    BillingActions(ScreenService &screens, PromptsPtr prompts = standard_prompts(),
                   QObject *parent = nullptr);

    void on_combined_invoice_requested();
    // From the customer master: the dialog opens with that customer chosen.
    void on_combined_invoice_for_customer_requested(std::int64_t customer_id);

    // Replaces the dialog's exec() (tests work the dialog instead and return its result).
    void set_dialog_runner(std::function<int(CombinedInvoiceDialog &)> run_dialog);

Q_SIGNALS:
    void invoice_created(std::int64_t invoice_id);

private:
    void open_dialog(std::optional<std::int64_t> customer_id);

    ScreenService &m_screens;
    PromptsPtr m_prompts;
    std::function<int(CombinedInvoiceDialog &)> m_run_dialog;
};

} // namespace orvane
