#include "billing/billing_actions.h"

#include "billing/combined_invoice_dialog.h"
#include "db/database.h"

namespace orvane {

BillingActions::BillingActions(ScreenService &screens, PromptsPtr prompts, QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_prompts(std::move(prompts))
{}

void BillingActions::on_combined_invoice_requested()
{
    open_dialog(std::nullopt);
}

void BillingActions::on_combined_invoice_for_customer_requested(std::int64_t customer_id)
{
    open_dialog(customer_id);
}

void BillingActions::set_dialog_runner(std::function<int(CombinedInvoiceDialog &)> run_dialog)
{
    m_run_dialog = std::move(run_dialog);
}

void BillingActions::open_dialog(std::optional<std::int64_t> customer_id)
{
    CombinedInvoiceDialog dialog(m_screens.dialog_parent(), m_prompts, customer_id);
    const int result = m_run_dialog ? m_run_dialog(dialog) : dialog.exec();
    if (result != QDialog::Accepted || !dialog.created_invoice())
        return;
    const std::int64_t invoice = *dialog.created_invoice();
    m_screens.refresh_screen(screen_keys::QUOTES);
    m_screens.refresh_screen(screen_keys::INVOICES);
    m_screens.open_screen(screen_keys::INVOICES);
    m_prompts->info(m_screens.dialog_parent(), QStringLiteral("まとめて請求"),
                    QStringLiteral("請求書を作成しました。請求書一覧から編集・PDF・メールで出力できます。"));
    Q_EMIT invoice_created(invoice);
}

} // namespace orvane
