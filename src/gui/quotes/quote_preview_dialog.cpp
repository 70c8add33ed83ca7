#include "quotes/quote_preview_dialog.h"
#include "quotes/quote_preview_parts.h"

#include "db/masters.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "widgets/dialogs.h"
#include "quotes/document_output.h"
#include "documents/document_output_plan.h"
#include "documents/page_fit.h"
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
#include <QStyle>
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

namespace {

// A section of the right pane: a thin rule above it and some air, the same in every theme.
QFrame *make_section(QWidget *parent, QVBoxLayout **layout)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("previewSection"));
    frame->setStyleSheet(QStringLiteral("QFrame#previewSection { border-top: 1px solid #d5d8dd; }"));
    *layout = new QVBoxLayout(frame);
    (*layout)->setContentsMargins(0, 8, 0, 0);
    (*layout)->setSpacing(6);
    return frame;
}

QLabel *make_heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

NoScrollDoubleSpinBox *make_amount_spin(double min, double max, const QString &prefix, QWidget *parent)
{
    auto *spin = new NoScrollDoubleSpinBox(parent);
    spin->setDecimals(0);
    spin->setRange(min, max);
    spin->setPrefix(prefix);
    spin->setGroupSeparatorShown(true);
    return spin;
}

// The document fields of the request; its lines go to the state on their own.
QuoteDocument document_of(const QuotePreviewRequest &request)
{
    QuoteDocument doc;
    doc.customer_name = request.customer_name;
    doc.project_name = request.project_name;
    doc.notes = request.notes;
    doc.quote_id = request.quote_id;
    doc.status = request.status;
    doc.document_type =
        request.document_type == DOCUMENT_TYPE_INVOICE ? DOCUMENT_TYPE_INVOICE : DOCUMENT_TYPE_QUOTE;
    // The date of the draft is the issue date of an invoice and the quote date of a quote.
    if (doc.document_type == DOCUMENT_TYPE_INVOICE)
        doc.issued_at = request.date;
    else
        doc.created_at = request.date;
    doc.honorific = request.honorific.isEmpty() ? QStringLiteral("御中") : request.honorific;
    doc.deadline = request.deadline;
    doc.tax_rounding = request.tax_rounding;
    return doc;
}

} // namespace

QuotePreviewDialog::QuotePreviewDialog(const QuotePreviewRequest &request, QuotePanel *panel,
                                       PromptsPtr prompts)
    : QDialog(panel)
    , m_panel(panel)
    , m_prompts(prompts ? std::move(prompts)
                : panel ? panel->prompts()
                        : standard_prompts())
    , m_state(document_of(request), request.items, request.merged_ids)
{
    const bool invoice = m_state.is_invoice();
    setWindowTitle(invoice ? QStringLiteral("請求書プレビュー") : QStringLiteral("見積書プレビュー"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    QScreen *screen = panel ? panel->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    resize(available.size());

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    // Left: the document, always on white paper whatever the theme, laid out at the printed width.
    auto *left = new QWidget(splitter);
    auto *left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(16, 16, 8, 16);
    m_view = new QTextEdit(left);
    m_view->setObjectName(QStringLiteral("quotePreviewView"));
    m_view->setReadOnly(true);
    m_view->setUndoRedoEnabled(false);
    m_view->setLineWrapMode(QTextEdit::FixedPixelWidth);
    m_view->setLineWrapColumnOrWidth(static_cast<int>(pdf_page_size().width()));
    m_view->setStyleSheet(
        QStringLiteral("QTextEdit#quotePreviewView { background-color: #ffffff; color: #000000;"
                       " border: 1px solid #d5d8dd; }"));
    QPalette paper = m_view->palette();
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    m_view->setPalette(paper);
    left_layout->addWidget(m_view);

    // Right: the editing sections in a scroll area, the footer below it never scrolled away.
    auto *right = new QWidget(splitter);
    auto *right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    auto *scroll = new QScrollArea(right);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(8, 16, 16, 16);
    content_layout->setSpacing(12);
    content_layout->addWidget(build_reorder_section());
    content_layout->addWidget(build_line_form());
    content_layout->addStretch(1);
    scroll->setWidget(content);
    right_layout->addWidget(scroll, 1);
    right_layout->addWidget(build_footer());

    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 13);
    splitter->setStretchFactor(1, 7);
    // The side panel never scrolls sideways: it is at least as wide as its widgets need (list,
    // 上へ/下へ, the spin boxes), and the paper gets the rest, down to its printed width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int right_needed = content->minimumSizeHint().width() +
                             scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    right->setMinimumWidth(right_needed);
    const int width = available.width();
    const int right_width = std::max(right_needed, width * 35 / 100);
    splitter->setSizes({width - right_width, right_width});

    rebuild_product_picker();
    rebuild_stock_picker();
    refresh_list();
    update_total_preview();
    render_document();
}

QuotePreviewDialog::~QuotePreviewDialog() = default;

// ---- building --------------------------------------------------------------------------------

QWidget *QuotePreviewDialog::build_reorder_section()
{
    QVBoxLayout *layout = nullptr;
    QFrame *frame = make_section(this, &layout);
    layout->addWidget(make_heading(QStringLiteral("明細の並べ替え"), frame));
    auto *hint = new QLabel(
        QStringLiteral("ダブルクリック、または右クリックのメニューから金額変更・削除ができます"), frame);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    layout->addWidget(hint);

    auto *row = new QHBoxLayout;
    m_list = new QListWidget(frame);
    m_list->setFixedHeight(200);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    row->addWidget(m_list, 1);
    auto *buttons = new QVBoxLayout;
    m_up_btn = new QPushButton(QStringLiteral("↑ 上へ"), frame);
    m_down_btn = new QPushButton(QStringLiteral("↓ 下へ"), frame);
    buttons->addWidget(m_up_btn);
    buttons->addWidget(m_down_btn);
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row);

    connect(m_up_btn, &QPushButton::clicked, this, [this] { move_selected(-1); });
    connect(m_down_btn, &QPushButton::clicked, this, [this] { move_selected(1); });
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { load_line(m_list->row(item)); });
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QListWidgetItem *item = m_list->itemAt(pos);
        if (!item)
            return;
        const int row_index = m_list->row(item);
        QMenu menu(this);
        QAction *edit = menu.addAction(QStringLiteral("金額変更"));
        QAction *remove = menu.addAction(QStringLiteral("削除"));
        QAction *chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
        if (chosen == edit)
            load_line(row_index);
        else if (chosen == remove)
            delete_line(row_index);
    });
    return frame;
}

QWidget *QuotePreviewDialog::build_line_form()
{
    QVBoxLayout *layout = nullptr;
    QFrame *frame = make_section(this, &layout);
    layout->addWidget(make_heading(
        QStringLiteral("作業費・出張費などを追加（原価は任意。外注費や実費精算がなければ0円のままでOK）"),
        frame));

    auto *pickers = new QHBoxLayout;
    m_product_picker = new NoScrollComboBox(frame);
    m_stock_picker = new NoScrollComboBox(frame);
    pickers->addWidget(m_product_picker, 1);
    pickers->addWidget(m_stock_picker, 1);
    layout->addLayout(pickers);

    auto *name_row = new QHBoxLayout;
    m_name_edit = new QLineEdit(frame);
    m_name_edit->setPlaceholderText(QStringLiteral("名称（例: 出張費）"));
    m_quantity_spin = new NoScrollSpinBox(frame);
    m_quantity_spin->setRange(1, MAX_QUANTITY);
    m_quantity_spin->setValue(1);
    m_unit_edit = new QLineEdit(DEFAULT_UNIT, frame);
    m_unit_edit->setPlaceholderText(QStringLiteral("単位"));
    m_unit_edit->setFixedWidth(50);
    name_row->addWidget(m_name_edit, 3);
    name_row->addWidget(m_quantity_spin);
    name_row->addWidget(m_unit_edit);
    layout->addLayout(name_row);

    auto *price_row = new QHBoxLayout;
    m_price_spin = make_amount_spin(-10000000, 10000000, QStringLiteral("金額(税抜) "), frame);
    m_cost_spin = make_amount_spin(0, 10000000, QStringLiteral("原価 "), frame);
    m_cost_spin->setToolTip(
        QStringLiteral("外注費や実費精算など、原価がある場合のみ入力（任意・デフォルト0円）"));
    price_row->addWidget(m_price_spin, 1);
    price_row->addWidget(m_cost_spin, 1);
    layout->addLayout(price_row);

    auto *tax_row = new QHBoxLayout;
    auto *tax_label = new QLabel(QStringLiteral("値引きなどで税込みの合計を丸めたい場合はこちら →"), frame);
    tax_label->setWordWrap(true);
    m_tax_in_spin = make_amount_spin(-11000000, 11000000, QStringLiteral("税込み金額 "), frame);
    m_tax_in_spin->setToolTip(QStringLiteral("ここに税込みの金額を入力すると、上の「金額(税抜)"
                                             "」欄に税抜き価格を自動計算して入れます（このスピンボックス"
                                             "自体の値は明細として保存されません）。"));
    tax_row->addWidget(tax_label, 1);
    tax_row->addWidget(m_tax_in_spin, 1);
    layout->addLayout(tax_row);

    m_edit_status = new QLabel(frame);
    m_edit_status->setWordWrap(true);
    m_edit_status->setStyleSheet(QStringLiteral("color: #e67e22; font-size: 11px;"));
    m_edit_status->hide();
    layout->addWidget(m_edit_status);
    m_total_preview = new QLabel(frame);
    m_total_preview->setWordWrap(true);
    m_total_preview->setStyleSheet(QStringLiteral("color: #2f6fed; font-size: 12px;"));
    m_total_preview->hide();
    layout->addWidget(m_total_preview);

    auto *buttons = new QHBoxLayout;
    m_add_btn = new QPushButton(ADD_TEXT, frame);
    m_cancel_btn = new QPushButton(QStringLiteral("キャンセル"), frame);
    m_cancel_btn->hide();
    m_save_product_btn = new QPushButton(QStringLiteral("商品マスタに保存"), frame);
    buttons->addWidget(m_add_btn);
    buttons->addWidget(m_cancel_btn);
    buttons->addWidget(m_save_product_btn);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // The total adjustment sits under the form that it fills.
    layout->addSpacing(8);
    layout->addWidget(
        make_heading(QStringLiteral("税込み合計を切りのいい金額に合わせる（消費税の端数処理・値引きの行・"
                                    "明細の単価から自動で選びます）"),
                     frame));
    m_current_total = new QLabel(frame);
    m_current_total->setWordWrap(true);
    layout->addWidget(m_current_total);
    auto *target_row = new QHBoxLayout;
    m_target_spin = make_amount_spin(0, 100000000, QStringLiteral("税込み合計を "), frame);
    m_target_spin->setSuffix(QStringLiteral(" 円にする"));
    m_fit_btn = new QPushButton(QStringLiteral("この合計に合わせる"), frame);
    target_row->addWidget(m_target_spin, 1);
    target_row->addWidget(m_fit_btn);
    layout->addLayout(target_row);
    m_undo_btn = new QPushButton(QStringLiteral("直前の合計調整を取り消す"), frame);
    m_undo_btn->setToolTip(QStringLiteral(
        "「税込み合計を切りのいい金額に合わせる」で切り替え・追加・変更した内容を、元に戻します。"));
    m_undo_btn->hide();
    layout->addWidget(m_undo_btn);

    connect(m_product_picker, &QComboBox::currentIndexChanged, this, &QuotePreviewDialog::on_product_picked);
    connect(m_stock_picker, &QComboBox::currentIndexChanged, this, &QuotePreviewDialog::on_stock_picked);
    connect(m_price_spin, &QDoubleSpinBox::valueChanged, this, [this] { update_total_preview(); });
    connect(m_quantity_spin, &QSpinBox::valueChanged, this, [this] { update_total_preview(); });
    connect(m_tax_in_spin, &QDoubleSpinBox::valueChanged, this, &QuotePreviewDialog::on_tax_included_changed);
    connect(m_add_btn, &QPushButton::clicked, this, &QuotePreviewDialog::on_add_clicked);
    connect(m_cancel_btn, &QPushButton::clicked, this, [this] {
        end_editing();
        clear_form();
    });
    connect(m_save_product_btn, &QPushButton::clicked, this, &QuotePreviewDialog::on_save_product_clicked);
    connect(m_fit_btn, &QPushButton::clicked, this, &QuotePreviewDialog::on_fit_clicked);
    connect(m_undo_btn, &QPushButton::clicked, this, &QuotePreviewDialog::on_undo_adjust_clicked);
    return frame;
}

QWidget *QuotePreviewDialog::build_footer()
{
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("previewFooter"));
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(8, 8, 16, 12);
    const bool invoice = m_state.is_invoice();
    m_save_btn =
        new QPushButton(invoice ? QStringLiteral("請求書を保存") : QStringLiteral("見積を保存"), footer);
    m_save_close_btn = new QPushButton(QStringLiteral("保存して閉じる"), footer);
    m_pdf_btn = new QToolButton(footer);
    m_pdf_btn->setObjectName(QStringLiteral("primaryBtn"));
    m_pdf_btn->setText(QStringLiteral("PDF ▾"));
    m_pdf_btn->setPopupMode(QToolButton::InstantPopup);
    m_pdf_btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pdf_menu = new QMenu(m_pdf_btn);
    m_pdf_menu->setToolTipsVisible(true);
    QAction *save_as = m_pdf_menu->addAction(QStringLiteral("名前を付けて保存..."));
    QAction *open = m_pdf_menu->addAction(QStringLiteral("アプリ内で開く"));
    QAction *fax = m_pdf_menu->addAction(QStringLiteral("FAX送付状を付けてアプリ内で開く"));
    fax->setToolTip(QStringLiteral("宛先・発信元・件名・枚数を記したFAX送付状を先頭に付けたPDFを開きます。\n"
                                   "FAXプリンタドライバへ印刷する際にお使いください。"));
    QAction *mail = m_pdf_menu->addAction(QStringLiteral("メールで送る"));
    mail->setToolTip(
        QStringLiteral("既定のメールソフトに新規メールを開きます（基本設定の「メール送信の定型文」で"
                       "件名・本文を編集できます）。\n"
                       "mailto:の仕様上、PDFの添付は自動では行われません。開いたメールに手動で"
                       "添付してください。"));
    m_pdf_btn->setMenu(m_pdf_menu);
    layout->addWidget(m_save_btn, 1);
    layout->addWidget(m_save_close_btn, 1);
    layout->addWidget(m_pdf_btn);

    connect(m_save_btn, &QPushButton::clicked, this, &QuotePreviewDialog::on_save_clicked);
    connect(m_save_close_btn, &QPushButton::clicked, this, &QuotePreviewDialog::on_save_close_clicked);
    connect(save_as, &QAction::triggered, this, &QuotePreviewDialog::on_pdf_save_as);
    connect(open, &QAction::triggered, this, &QuotePreviewDialog::on_pdf_open);
    connect(fax, &QAction::triggered, this, &QuotePreviewDialog::on_pdf_fax_open);
    connect(mail, &QAction::triggered, this, &QuotePreviewDialog::on_pdf_mail);
    return footer;
}

// ---- state and display -----------------------------------------------------------------------

std::vector<LineItem> QuotePreviewDialog::items() const
{
    return m_state.items();
}

QuoteDocument QuotePreviewDialog::document() const
{
    return m_state.document();
}

void QuotePreviewDialog::render_document()
{
    const QuoteDocument doc = document();
    QScrollBar *bar = m_view->verticalScrollBar();
    const int scrolled = bar->value();
    try {
        m_rendered_html = render_fitted_quote_html(doc);
    } catch (const std::exception &error) {
        // A document that cannot be rendered must not leave the previous one on show as if current.
        m_rendered_html.clear();
        m_view->setPlainText(QStringLiteral("プレビューを表示できませんでした。\n") + error_message(error));
        return;
    }
    prepare_document(*m_view->document(), m_rendered_html);
    bar->setValue(scrolled);
}

void QuotePreviewDialog::refresh_list()
{
    const int selected = m_list->currentRow();
    {
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (const PreviewState::Line &line : m_state.lines()) {
            const double amount = line->sale_price * static_cast<double>(line->quantity);
            m_list->addItem(line->product_name + QStringLiteral("  (") + format_yen(amount) +
                            QStringLiteral("円)"));
        }
        if (selected >= 0 && selected < m_list->count())
            m_list->setCurrentRow(selected);
    }
    refresh_undo_button();
    refresh_current_total();
}

void QuotePreviewDialog::refresh_undo_button()
{
    m_undo_btn->setVisible(m_state.can_undo());
}

void QuotePreviewDialog::refresh_current_total()
{
    m_current_total->setText(m_state.current_total_text());
    if (const std::optional<double> total = m_state.current_total())
        m_target_spin->setValue(round_half_even(*total));
}

void QuotePreviewDialog::update_total_preview()
{
    const std::optional<QString> text = m_state.total_preview_text(
        m_price_spin->value(), static_cast<std::int64_t>(m_quantity_spin->value()));
    if (!text) {
        m_total_preview->hide();
        return;
    }
    m_total_preview->setText(*text);
    m_total_preview->show();
}

void QuotePreviewDialog::rebuild_product_picker()
{
    m_products = list_products();
    const QSignalBlocker blocker(m_product_picker);
    m_product_picker->clear();
    m_product_picker->addItem(QStringLiteral("商品マスタから選択..."));
    for (const Product &product : m_products) {
        const QString unit = product.unit.isEmpty() ? QStringLiteral("式") : product.unit;
        m_product_picker->addItem(product.name + QStringLiteral("（") + format_yen(product.price) +
                                      QStringLiteral("円 / ") + unit + QStringLiteral("）"),
                                  QVariant::fromValue<qlonglong>(product.id));
    }
}

void QuotePreviewDialog::rebuild_stock_picker()
{
    m_stock = list_available_purchase_mirror_for_picker();
    const QSignalBlocker blocker(m_stock_picker);
    m_stock_picker->clear();
    m_stock_picker->addItem(QStringLiteral("在庫から選択..."));
    for (const Purchase &purchase : m_stock) {
        m_stock_picker->addItem(purchase.item_name + QStringLiteral("　残") +
                                    format_yen(purchase.remaining_quantity.value_or(0)) +
                                    QStringLiteral("個　- ") + purchase.supplier_name + QStringLiteral("（") +
                                    purchase.purchase_date.left(10) + QStringLiteral("）"),
                                QVariant::fromValue<qlonglong>(purchase.id));
    }
}

void QuotePreviewDialog::reset_pickers()
{
    const QSignalBlocker product_blocker(m_product_picker);
    const QSignalBlocker stock_blocker(m_stock_picker);
    m_product_picker->setCurrentIndex(0);
    m_stock_picker->setCurrentIndex(0);
}

void QuotePreviewDialog::lines_changed()
{
    refresh_list();
    render_document();
    Q_EMIT items_changed(items());
}

void QuotePreviewDialog::tell_rounding_switches(int before)
{
    // Every switch goes to the panel, which saves it with the draft.
    if (m_state.rounding_switches() != before)
        Q_EMIT tax_rounding_changed(m_state.tax_rounding());
}

// ---- opening ---------------------------------------------------------------------------------

QuotePreviewDialog *open_quote_preview(QuotePanel *panel, const QuotePreviewRequest &request)
{
    auto *dialog = new QuotePreviewDialog(request, panel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    QObject::connect(dialog, &QuotePreviewDialog::items_changed, panel, &QuotePanel::set_items);
    QObject::connect(
        dialog, &QuotePreviewDialog::tax_rounding_changed, panel,
        [panel](const TaxRounding &value) { panel->set_tax_rounding(value.value_or(QString())); });
    QObject::connect(dialog, &QuotePreviewDialog::open_pdf_in_app_requested, panel,
                     &QuotePanel::open_pdf_in_app_requested);
    dialog->showMaximized();
    return dialog;
}

} // namespace orvane