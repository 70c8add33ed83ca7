// The preview's fit-to-total controls: adjusting the lines to a wanted total and undoing it.
#include "quotes/quote_preview_dialog.h"

#include "quotes/quote_preview_parts.h"

#include "db/masters.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "widgets/dialogs.h"
#include "quotes/document_output.h"
#include "documents/document_output_plan.h"
#include "documents/pdf_writer.h"
#include "documents/quote_email.h"
#include "documents/quote_render.h"
#include "money/total_adjust.h"
#include "quotes/quote_panel.h"
#include "widgets/widgets.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

using namespace quote_preview_parts;

// ---- total adjustment ------------------------------------------------------------------------

void QuotePreviewDialog::on_fit_clicked()
{
    // An emptied or half-typed target still holds the previous number: nothing is planned from it.
    if (m_target_spin->cleanText().isEmpty()) {
        m_prompts->warning(this, NAME_MISSING_TITLE,
                           QStringLiteral("税込み合計にしたい金額を入力してください。"));
        return;
    }
    if (const QString error = typed_amount_error(m_target_spin, QStringLiteral("税込み合計"));
        !error.isEmpty()) {
        m_prompts->warning(this, NAME_MISSING_TITLE, error);
        return;
    }
    const auto target = static_cast<std::int64_t>(std::llround(m_target_spin->value()));
    const int selected_row = m_list->currentRow();
    const std::optional<int> selected = selected_row >= 0 ? std::optional<int>(selected_row) : std::nullopt;
    const int switches = m_state.rounding_switches();
    const PreviewFitOutcome outcome = m_state.fit_total(target, selected);
    using Kind = PreviewFitOutcome::Kind;
    switch (outcome.kind) {
    case Kind::NotPositive:
        m_prompts->warning(this, NAME_MISSING_TITLE,
                           QStringLiteral("税込み合計にしたい金額を入力してください。"));
        return;
    case Kind::AlreadyThere:
        m_prompts->info(this, ADJUST_TITLE,
                        QStringLiteral("今の税込み合計はすでに%1円です。今と違う金額を指定してください。")
                            .arg(format_yen(outcome.current_total)));
        return;
    case Kind::NotFound:
        m_prompts->info(
            this, ADJUST_TITLE,
            QStringLiteral("この金額に合わせる方法が見つかりませんでした（上げるための明細がありません。"
                           "値引きの行・税込みとして計算した明細は対象外です）。"));
        return;
    case Kind::Nothing:
        return;
    case Kind::ModeSwitched:
        tell_rounding_switches(switches);
        render_document();
        refresh_current_total();
        refresh_undo_button();
        update_total_preview();
        return;
    case Kind::Discount:
    case Kind::Raise:
        break;
    }

    // The lines change only when the user applies the form filled here.
    end_editing();
    clear_form();
    if (outcome.kind == Kind::Discount) {
        m_name_edit->setText(QStringLiteral("値引き"));
        m_quantity_spin->setValue(1);
        m_unit_edit->setText(QStringLiteral("式"));
        m_cost_spin->setValue(0);
        {
            const QSignalBlocker blocker(m_tax_in_spin);
            m_tax_in_spin->setValue(0);
        }
        m_price_spin->setValue(outcome.price);
    } else {
        load_line(outcome.row);
        m_price_spin->setValue(outcome.price);
    }
    m_state.set_pending_adjustment(outcome.pending_mode, outcome.note);
    update_total_preview();
}

void QuotePreviewDialog::on_undo_adjust_clicked()
{
    const int switches = m_state.rounding_switches();
    if (m_state.undo_adjustment()) {
        end_editing();
        clear_form();
    }
    tell_rounding_switches(switches);
    lines_changed();
    update_total_preview();
}

} // namespace orvane
