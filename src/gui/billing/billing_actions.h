// The controller of the combined invoice: opened from the invoice list (where the delivery notes are
// printed from) and for a customer; a created invoice refreshes the lists.
#pragma once

#include "widgets/prompts.h"
#include "widgets/screen_service.h"

#include <QObject>
#include <cstdint>
#include <optional>

namespace orvane {

class BillingActions : public QObject
{
    Q_OBJECT
public:
    BillingActions(ScreenService &screens, PromptsPtr prompts = standard_prompts(),
                   QObject *parent = nullptr);

    void on_combined_invoice_requested();
    void on_combined_invoice_for_customer_requested(int customer_id);

Q_SIGNALS:
    void invoice_created(std::int64_t invoice_id);

private:
    void open_dialog(std::optional<std::int64_t> customer_id);

    ScreenService &m_screens;
    PromptsPtr m_prompts;
};

} // namespace orvane
