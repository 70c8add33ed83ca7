/*
 * Shows a quote or invoice as it will print beside a pane for editing its lines, adjusting its
 * total, saving it and writing it as a PDF. The lines are shared pointers to constant items: an
 * edit puts a new object in the row, so pointer identity tells whether a given line is still
 * there. Changes to the lines end in lines_changed, which redraws the list and the document and
 * then sends the items out by signal; the panel is connected to that signal and does the storing.
 * A total adjustment either switches the tax rounding at once or fills the line form and waits for
 * the add button.
 */
#include "quote_preview_dialog.h"

#include "db/masters.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "dialogs.h"
#include "document_output.h"
#include "documents/document_output_plan.h"
#include "documents/pdf_writer.h"
#include "documents/quote_email.h"
#include "documents/quote_render.h"
#include "money/total_adjust.h"
#include "quote_panel.h"
#include "widgets.h"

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

namespace {

const QString ADD_TEXT = QStringLiteral("この項目を追加");
const QString UPDATE_TEXT = QStringLiteral("この項目を更新");
const QString DEFAULT_UNIT = QStringLiteral("件");
const QString NAME_MISSING_TITLE = QStringLiteral("入力エラー");
const QString NAME_MISSING_TEXT = QStringLiteral("名称を入力してください。");
const QString NO_LINES_TITLE = QStringLiteral("保存エラー");
const QString NO_LINES_TEXT = QStringLiteral("見積明細が1件もありません。");
const QString ADJUST_TITLE = QStringLiteral("合計の調整");
// Upper limit of the quantity field. Quantities from stock or from an existing line are clamped to
// it before they are narrowed to int, so the conversion cannot overflow.
constexpr int MAX_QUANTITY = 100000;

// A section of the right pane: a thin rule above it and some air, the same in every theme.
QFrame *make_section(QWidget *parent, QVBoxLayout **layout)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("previewSection"));
    // The rule is tied to the object name because labels and lists are QFrames too; a bare QFrame
    // rule would draw the top border on them as well.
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

// With no decimals the spin box rounds whatever setValue gives it, so value() is a whole number of
// yen. Amounts outside min and max are pulled to the nearer limit.
NoScrollDoubleSpinBox *make_amount_spin(double min, double max, const QString &prefix, QWidget *parent)
{
    auto *spin = new NoScrollDoubleSpinBox(parent);
    spin->setDecimals(0);
    spin->setRange(min, max);
    spin->setPrefix(prefix);
    spin->setGroupSeparatorShown(true);
    return spin;
}

// Falls back to the raw mode text when the table has no label for it, and gives an empty string
// when no mode is set.
QString rounding_label(const TaxRounding &mode)
{
    return mode ? tax_rounding_labels().value(*mode, *mode) : QString();
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// A document type other than invoice becomes a quote here, so later code needs to test for invoice
// alone. An empty honorific gets the default one. The prompts come from the caller, else from the
// panel, else from the standard set, which lets the dialog be built without a panel.
QuotePreviewDialog::QuotePreviewDialog(const QuotePreviewRequest &request, QuotePanel *panel, PromptsPtr prompts)
    : QDialog(panel)
    , m_panel(panel)
    , m_prompts(prompts ? std::move(prompts) : panel ? panel->prompts() : standard_prompts())
    , m_customer_name(request.customer_name)
    , m_project_name(request.project_name)
    , m_notes(request.notes)
    , m_quote_id(request.quote_id)
    , m_date(request.date)
    , m_status(request.status)
    , m_document_type(request.document_type == DOCUMENT_TYPE_INVOICE ? DOCUMENT_TYPE_INVOICE : DOCUMENT_TYPE_QUOTE)
    , m_honorific(request.honorific.isEmpty() ? QStringLiteral("御中") : request.honorific)
    , m_deadline(request.deadline)
    , m_tax_rounding(request.tax_rounding)
    , m_merged_ids(request.merged_ids)
{
    // Each item gets its own allocation. Two lines with the same name and price therefore stay
    // distinct for row_of_line, which compares pointers.
    m_lines.reserve(request.items.size());
    for (const LineItem &item : request.items)
        m_lines.push_back(std::make_shared<const LineItem>(item));

    const bool invoice = m_document_type == DOCUMENT_TYPE_INVOICE;
    setWindowTitle(invoice ? QStringLiteral("請求書プレビュー") : QStringLiteral("見積書プレビュー"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // With neither a panel nor a screen to ask, a fixed 1280 by 800 area stands in, so the size
    // calculations below still have a width to work on.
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
    // The sections are built in the order they appear. No refresh may run between them:
    // refresh_list belongs to the first section but also writes to the undo button, the total
    // label and the target field made in the second.
    content_layout->addWidget(build_reorder_section());
    content_layout->addWidget(build_line_form());
    content_layout->addStretch(1);
    scroll->setWidget(content);
    right_layout->addWidget(scroll, 1);
    right_layout->addWidget(build_footer());

    splitter->addWidget(left);
    splitter->addWidget(right);
    // 13 to 7 is the same ratio as the 65 and 35 percent set below: setSizes gives the opening
    // widths, the stretch factors keep the share when the window is resized. A width of 1920 opens
    // as 1248 and 672.
    splitter->setStretchFactor(0, 13);
    splitter->setStretchFactor(1, 7);
    const int width = available.width();
    splitter->setSizes({width * 65 / 100, width * 35 / 100});

    // The first fill comes last because these calls write to widgets from both sections. None of
    // them emits items_changed, so opening the dialog does not report a change.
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
        // itemAt gives null for the empty space below the last row, where no menu is shown.
        QListWidgetItem *item = m_list->itemAt(pos);
        if (!item)
            return;
        const int row_index = m_list->row(item);
        QMenu menu(this);
        QAction *edit = menu.addAction(QStringLiteral("金額変更"));
        QAction *remove = menu.addAction(QStringLiteral("削除"));
        // The position arrives in viewport coordinates, hence the mapping through the viewport and
        // not the list itself. exec returns null when the menu is dismissed, and then neither
        // branch runs.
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
    // The price may be negative so that a discount can be entered as a line of its own; the cost
    // may not.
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
    // A tenth wider than the price range: at 10 percent tax, 11,000,000 here comes back to the
    // price limit of 10,000,000.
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

    // Connected after the starting values are set, so building the form does not set off the
    // handlers while it is half made.
    connect(m_product_picker, &QComboBox::currentIndexChanged, this, &QuotePreviewDialog::on_product_picked);
    connect(m_stock_picker, &QComboBox::currentIndexChanged, this, &QuotePreviewDialog::on_stock_picked);
    connect(m_price_spin, &QDoubleSpinBox::valueChanged, this, [this] { update_total_preview(); });
    connect(m_quantity_spin, &QSpinBox::valueChanged, this, [this] { update_total_preview(); });
    // The conversion runs one way, from this field to the price. At 10 percent tax, typing 11,000
    // puts 10,000 in the price, whose own signal then updates the total preview.
    connect(m_tax_in_spin, &QDoubleSpinBox::valueChanged, this, &QuotePreviewDialog::on_tax_included_changed);
    connect(m_add_btn, &QPushButton::clicked, this, &QuotePreviewDialog::on_add_clicked);
    // Both calls are needed: end_editing forgets which row is being edited, clear_form empties the
    // fields and drops a waiting total adjustment. Neither touches the lines, so cancelling
    // changes nothing in the document.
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
    const bool invoice = m_document_type == DOCUMENT_TYPE_INVOICE;
    m_save_btn =
        new QPushButton(invoice ? QStringLiteral("請求書を保存") : QStringLiteral("見積を保存"), footer);
    m_save_close_btn = new QPushButton(QStringLiteral("保存して閉じる"), footer);
    m_pdf_btn = new QToolButton(footer);
    m_pdf_btn->setObjectName(QStringLiteral("primaryBtn"));
    m_pdf_btn->setText(QStringLiteral("PDF ▾"));
    // The button has no action of its own; a click opens the menu straight away.
    m_pdf_btn->setPopupMode(QToolButton::InstantPopup);
    m_pdf_btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pdf_menu = new QMenu(m_pdf_btn);
    // Menus do not show the tooltips of their actions by default, and the fax and mail entries
    // carry their instructions there.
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
    // Returns copies, so a caller such as update_total_preview can alter the result to try out a
    // change without touching the lines on show.
    std::vector<LineItem> out;
    out.reserve(m_lines.size());
    for (const Line &line : m_lines)
        out.push_back(*line);
    return out;
}

// Finds the very object, not an equal one. A line that was moved is still found at its new row;
// one that was deleted or replaced by an update gives -1, as does a null pointer.
int QuotePreviewDialog::row_of_line(const Line &line) const
{
    if (!line)
        return -1;
    const auto it = std::find(m_lines.begin(), m_lines.end(), line);
    return it == m_lines.end() ? -1 : static_cast<int>(it - m_lines.begin());
}

// Gathers the present state into the form the renderer takes. The single date goes to the issue
// date of an invoice or to the creation date of a quote, and the other of the two keeps its
// default.
QuoteDocument QuotePreviewDialog::document() const
{
    QuoteDocument doc;
    doc.customer_name = m_customer_name;
    doc.project_name = m_project_name;
    doc.items = items();
    if (m_document_type == DOCUMENT_TYPE_INVOICE)
        doc.issued_at = m_date;
    else
        doc.created_at = m_date;
    doc.status = m_status;
    doc.quote_id = m_quote_id;
    doc.notes = m_notes;
    doc.document_type = m_document_type;
    doc.honorific = m_honorific;
    doc.deadline = m_deadline;
    doc.tax_rounding = m_tax_rounding;
    return doc;
}

// An empty m_rendered_html is the mark of a failed rendering: write_document_pdf tests it and then
// uses the text left in the view as the reason to show. On success the same HTML is kept as the
// source for the PDF.
void QuotePreviewDialog::render_document()
{
    const QuoteDocument doc = document();
    QScrollBar *bar = m_view->verticalScrollBar();
    // Read before the content is replaced and put back afterwards, so that an edit far down a long
    // document does not throw the view to the top.
    const int scrolled = bar->value();
    try {
        m_rendered_html = render_quote_html(doc);
    } catch (const std::exception &error) {
        // A document that cannot be rendered must not leave the previous one on show as if current.
        m_rendered_html.clear();
        m_view->setPlainText(QStringLiteral("プレビューを表示できませんでした。\n") +
                             QString::fromUtf8(error.what()));
        return;
    }
    prepare_document(*m_view->document(), m_rendered_html);
    bar->setValue(scrolled);
}

// Rows are added in the order of m_lines, so a list row doubles as an index into that vector; the
// move, load and delete handlers depend on it. The amount shown is before tax, for example 4,500
// for a price of 1,500 and a quantity of 3.
void QuotePreviewDialog::refresh_list()
{
    const int selected = m_list->currentRow();
    {
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (const Line &line : m_lines) {
            const double amount = line->sale_price * static_cast<double>(line->quantity);
            m_list->addItem(line->product_name + QStringLiteral("  (") + format_yen(amount) +
                            QStringLiteral("円)"));
        }
        // The old row may be gone after a deletion: with the last of three lines selected and
        // removed, row 2 no longer exists and nothing is selected again.
        if (selected >= 0 && selected < m_list->count())
            m_list->setCurrentRow(selected);
    }
    refresh_undo_button();
    refresh_current_total();
}

// Undoing a line adjustment makes sense while the exact line it produced is still present.
// Deleting that line or updating it again removes its pointer from m_lines, and the stored pair is
// dropped here; moving it does not. A change of tax rounding can be undone independently of this.
void QuotePreviewDialog::refresh_undo_button()
{
    if (m_last_adjust_item && row_of_line(m_last_adjust_item) < 0) {
        m_last_adjust_item.reset();
        m_last_replaced.reset();
    }
    m_undo_btn->setVisible(m_last_adjust_item != nullptr || m_mode_undo.has_value());
}

// Besides the label this sets the target field to the present total, so the user starts from the
// current figure; an amount typed there is overwritten by the next refresh. When the total cannot
// be calculated, a dash is shown and the target field is left as it was.
void QuotePreviewDialog::refresh_current_total()
{
    double total = 0;
    try {
        total = current_total(items(), m_tax_rounding);
    } catch (const std::exception &) {
        m_current_total->setText(QStringLiteral("今の税込み合計：―"));
        return;
    }
    QString text = QStringLiteral("今の税込み合計：") + format_yen(total) + QStringLiteral("円");
    if (m_tax_rounding)
        text +=
            QStringLiteral("　（消費税の端数処理：") + rounding_label(m_tax_rounding) + QStringLiteral("）");
    m_current_total->setText(text);
    m_target_spin->setValue(round_half_even(total));
}

// Works out the total as it would be after pressing the add button and shows it beside the present
// one. With one line of 10,000 and a new entry of -500, it compares the totals for 9,500 and
// 10,000 before tax. A price of zero counts as an empty form and hides the message.
void QuotePreviewDialog::update_total_preview()
{
    const double price = m_price_spin->value();
    if (price == 0) {
        m_total_preview->hide();
        return;
    }
    const auto quantity = static_cast<std::int64_t>(m_quantity_spin->value());
    // The same test decides in on_add_clicked between updating and adding, so the message names
    // the action that the button will take. Change both together.
    const bool editing =
        m_editing_index && *m_editing_index >= 0 && *m_editing_index < static_cast<int>(m_lines.size());
    std::vector<LineItem> hypothetical = items();
    if (editing) {
        // The edited line keeps its other fields, its tax-inclusive mark included, as the update will.
        LineItem &line = hypothetical[static_cast<std::size_t>(*m_editing_index)];
        line.sale_price = price;
        line.quantity = quantity;
    } else {
        LineItem added;
        added.sale_price = price;
        added.quantity = quantity;
        added.tax_included = false;
        hypothetical.push_back(added);
    }
    // There are two levels here. An empty m_pending_mode means no switch is waiting; a set one may
    // itself hold no mode, which is a switch to having none.
    const TaxRounding mode_after = m_pending_mode ? *m_pending_mode : m_tax_rounding;
    double after = 0;
    double now = 0;
    // Both totals must succeed, since the sentence needs the two of them; otherwise the label is
    // hidden instead of showing half a comparison.
    try {
        after = current_total(hypothetical, mode_after);
        now = current_total(items(), m_tax_rounding);
    } catch (const std::exception &) {
        m_total_preview->hide();
        return;
    }
    QString text = QStringLiteral("この項目を%1すると、税込み合計は %2円（今は %3円）")
                       .arg(editing ? QStringLiteral("更新") : QStringLiteral("追加"), format_yen(after),
                            format_yen(now));
    if (!m_adjust_note.isEmpty())
        text += QLatin1Char('\n') + m_adjust_note;
    m_total_preview->setText(text);
    m_total_preview->show();
}

// The first entry carries no user data, and on_product_picked takes that as nothing chosen. The
// signals are blocked so that refilling the list does not write into the form.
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
    // The purchases are kept in m_stock because on_stock_picked looks the chosen id up there and
    // does not query the database again. A missing remaining quantity is shown as 0.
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

// Leaves m_stock_id as it is. load_line and clear_form set or clear it after this call, according
// to the line they deal with.
void QuotePreviewDialog::reset_pickers()
{
    const QSignalBlocker product_blocker(m_product_picker);
    const QSignalBlocker stock_blocker(m_stock_picker);
    m_product_picker->setCurrentIndex(0);
    m_stock_picker->setCurrentIndex(0);
}

// To be called after a change to m_lines. The list comes first, which also drops an undo that no
// longer applies; then the document is drawn anew and the items are sent out.
void QuotePreviewDialog::lines_changed()
{
    refresh_list();
    render_document();
    Q_EMIT items_changed(items());
}

// Stores and announces the mode but redraws nothing. Callers have to refresh the document and the
// totals afterwards, through lines_changed or by themselves.
void QuotePreviewDialog::set_tax_rounding(const TaxRounding &value)
{
    m_tax_rounding = value;
    Q_EMIT tax_rounding_changed(value);
}

// ---- reordering and deleting -----------------------------------------------------------------

void QuotePreviewDialog::move_selected(int delta)
{
    // With no selection the row is -1 and the call does nothing, as it does at the top and bottom
    // ends of the list.
    const int row = m_list->currentRow();
    const int other = row + delta;
    if (row < 0 || other < 0 || other >= static_cast<int>(m_lines.size()))
        return;
    std::swap(m_lines[static_cast<std::size_t>(row)], m_lines[static_cast<std::size_t>(other)]);
    // The row being edited follows its line. While row 1 is edited, moving row 2 up makes the
    // edited index 2. An empty index equals neither row and stays empty.
    if (m_editing_index == row)
        m_editing_index = other;
    else if (m_editing_index == other)
        m_editing_index = row;
    {
        // The selection is moved before lines_changed because refresh_list reads the current row
        // and restores it. The moved line thus stays selected and can be moved again.
        const QSignalBlocker blocker(m_list);
        m_list->setCurrentRow(other);
    }
    lines_changed();
}

// Asks first, with No as the default answer. A form that holds a new entry, or an edit of another
// line, is kept.
void QuotePreviewDialog::delete_line(int row)
{
    if (row < 0 || row >= static_cast<int>(m_lines.size()))
        return;
    const QString name = m_lines[static_cast<std::size_t>(row)]->product_name;
    if (!m_prompts->ask_yes_no(this, QStringLiteral("削除確認"),
                               quoted(name) + QStringLiteral(" をこの明細から削除しますか？"), QMessageBox::No))
        return;
    m_lines.erase(m_lines.begin() + row);
    // Deleting the edited line ends the edit, as there is nothing left to update. A deletion above
    // it shifts the index: with row 3 being edited, removing row 1 makes it 2.
    if (m_editing_index == row) {
        end_editing();
        clear_form();
    } else if (m_editing_index && *m_editing_index > row) {
        m_editing_index = *m_editing_index - 1;
    }
    lines_changed();
}

// ---- the line form ---------------------------------------------------------------------------

void QuotePreviewDialog::on_tax_included_changed(double value)
{
    // Whole yen without tax; no tax-inclusive amount of whole yen lies exactly between two.
    m_price_spin->setValue(round_half_even(value / (1.0 + TAX_RATE)));
}

void QuotePreviewDialog::on_product_picked(int index)
{
    const QVariant data = m_product_picker->itemData(index);
    if (!data.isValid())
        return;
    // Read again by id, so the form gets the product as it is now and not as it was when the
    // picker was filled. If it has been deleted, the picker is refilled and the form stays
    // untouched.
    const std::optional<Product> product = get_product(data.toLongLong());
    if (!product) {
        rebuild_product_picker();
        m_prompts->warning(this, QStringLiteral("商品マスタ"),
                     QStringLiteral("選んだ商品は商品マスタから削除されています。"));
        return;
    }
    m_name_edit->setText(product->name);
    m_price_spin->setValue(product->price);
    m_cost_spin->setValue(product->cost);
    m_unit_edit->setText(product->unit.isEmpty() ? QStringLiteral("式") : product->unit);
    {
        const QSignalBlocker blocker(m_stock_picker);
        m_stock_picker->setCurrentIndex(0);
    }
    // A product from the master is not tied to stock, so a link left by an earlier stock choice
    // must go; otherwise the line would be checked against that stock and saved with its id.
    m_stock_id.reset();
}

void QuotePreviewDialog::on_stock_picked(int index)
{
    const QVariant data = m_stock_picker->itemData(index);
    if (!data.isValid())
        return;
    const std::int64_t id = data.toLongLong();
    const auto it =
        std::find_if(m_stock.begin(), m_stock.end(), [id](const Purchase &p) { return p.id == id; });
    if (it == m_stock.end())
        return;
    const Purchase &purchase = *it;
    m_name_edit->setText(purchase.item_name);
    // Cost of one piece: 10 pieces bought for 5,000 give 500. A quantity of zero gives a cost of 0
    // and avoids the division.
    const double average_cost = purchase.quantity > 0 ? purchase.total_price / purchase.quantity : 0.0;
    m_cost_spin->setValue(average_cost);
    // The suggested price is worked out from the average itself and not from the cost field, which
    // holds whole yen.
    m_price_spin->setValue(
        calc_sale_price(average_cost, QuotePanel::default_margin_rate(), 1, QStringLiteral("none")));
    // Proposes what is left, in whole pieces: 2.7 becomes 2. With nothing left the field still
    // gets 1, its lowest value, and the stock check in on_add_clicked has the last word.
    const double remaining = std::trunc(purchase.remaining_quantity.value_or(0));
    m_quantity_spin->setValue(
        static_cast<int>(std::clamp(remaining, 1.0, static_cast<double>(MAX_QUANTITY))));
    // The id makes on_add_clicked check the quantity against this stock and is stored with the
    // line.
    m_stock_id = purchase.id;
    const QSignalBlocker blocker(m_product_picker);
    m_product_picker->setCurrentIndex(0);
}

// Copies a line into the form and turns the add button into an update button. The line itself does
// not change until that button is pressed.
void QuotePreviewDialog::load_line(int row)
{
    if (row < 0 || row >= static_cast<int>(m_lines.size()))
        return;
    const LineItem &line = *m_lines[static_cast<std::size_t>(row)];
    m_name_edit->setText(line.product_name);
    m_quantity_spin->setValue(static_cast<int>(std::clamp<std::int64_t>(line.quantity, 1, MAX_QUANTITY)));
    m_unit_edit->setText(line.unit.isEmpty() ? DEFAULT_UNIT : line.unit);
    {
        // Blocked so that zeroing this field does not send 0 through on_tax_included_changed into
        // the price.
        const QSignalBlocker blocker(m_tax_in_spin);
        m_tax_in_spin->setValue(0);
    }
    // Set before the price, whose signal recalculates the preview: by then the entry must count as
    // a change to this line and not as an extra one.
    m_editing_index = row;
    m_price_spin->setValue(line.sale_price);
    m_cost_spin->setValue(line.unit_price);
    reset_pickers();
    // Set after the pickers are reset. Keeping the link means that an update stays tied to the
    // same stock and goes through the stock check again.
    m_stock_id = line.inventory_mirror_id;
    m_add_btn->setText(UPDATE_TEXT);
    m_cancel_btn->show();
    m_edit_status->setText(
        quoted(line.product_name) +
        QStringLiteral(" を編集中です。金額・数量などを変更して「この項目を更新」を押してください。"));
    m_edit_status->show();
    // Called explicitly because valueChanged stays silent when the new price and quantity equal
    // the old ones, as when going from one line to another with the same figures.
    update_total_preview();
}

// Ends the edit but leaves the field contents and a waiting adjustment alone; clear_form deals
// with those.
void QuotePreviewDialog::end_editing()
{
    m_editing_index.reset();
    m_add_btn->setText(ADD_TEXT);
    m_cancel_btn->hide();
    m_edit_status->hide();
    m_edit_status->clear();
}

// Also forgets a waiting adjustment with its note and mode. It must therefore run after
// on_add_clicked has used them and before on_fit_clicked sets new ones. The edited row is not
// reset here.
void QuotePreviewDialog::clear_form()
{
    m_name_edit->clear();
    m_quantity_spin->setValue(1);
    m_unit_edit->setText(DEFAULT_UNIT);
    {
        const QSignalBlocker blocker(m_tax_in_spin);
        m_tax_in_spin->setValue(0);
    }
    m_price_spin->setValue(0);
    m_cost_spin->setValue(0);
    reset_pickers();
    m_stock_id.reset();
    m_adjust_pending = false;
    m_adjust_note.clear();
    m_pending_mode.reset();
    // Other quotes may have taken stock since the picker was filled.
    rebuild_stock_picker();
    update_total_preview();
}

// Called when a waiting adjustment takes effect. If it brings no change of mode, an older mode
// undo is dropped, so that the undo button does not reach back past the latest adjustment.
void QuotePreviewDialog::commit_pending_mode()
{
    if (!m_pending_mode) {
        m_mode_undo.reset();
        return;
    }
    // The present mode has to be kept before set_tax_rounding overwrites it.
    m_mode_undo = m_tax_rounding;
    set_tax_rounding(*m_pending_mode);
    m_pending_mode.reset();
}

// Checks the name and the stock, then either replaces the edited line or appends a new one. A
// failed check returns before anything is changed and leaves the form filled for correction.
void QuotePreviewDialog::on_add_clicked()
{
    const QString name = m_name_edit->text().trimmed();
    if (name.isEmpty()) {
        m_prompts->warning(this, NAME_MISSING_TITLE, NAME_MISSING_TEXT);
        return;
    }
    const bool updating =
        m_editing_index && *m_editing_index >= 0 && *m_editing_index < static_cast<int>(m_lines.size());
    const auto quantity = static_cast<std::int64_t>(m_quantity_spin->value());
    if (m_stock_id) {
        // The line about to be replaced, together with the stored quote and the merged ones, is
        // passed to the stock query, so the figure refers to this very edit. With 5 available, a
        // quantity of 5 is accepted and 6 is refused.
        const LineItem *replaced = updating ? m_lines[static_cast<std::size_t>(*m_editing_index)].get() : nullptr;
        const double available =
            stock_available_for_line(*m_stock_id, replaced, records_replaced_by(m_quote_id, m_merged_ids));
        if (static_cast<double>(quantity) > available) {
            m_prompts->warning(this, STOCK_SHORTAGE_TITLE, stock_shortage_message(available));
            return;
        }
    }

    const QString unit = m_unit_edit->text().trimmed();
    // Writes just the fields that the form shows. An update starts from a copy of the old line, so
    // its source URL, margin, rounding and tax-inclusive mark carry over.
    auto fill = [&](LineItem &item) {
        item.product_name = name;
        item.unit_price = m_cost_spin->value();
        item.quantity = quantity;
        item.unit = unit.isEmpty() ? DEFAULT_UNIT : unit;
        item.sale_price = m_price_spin->value();
        item.inventory_mirror_id = m_stock_id;
    };

    if (updating) {
        const auto row = static_cast<std::size_t>(*m_editing_index);
        const Line old = m_lines[row];
        LineItem changed = *old;
        fill(changed);
        // A new object instead of a change in place: the old one stays intact for the undo, and
        // the changed pointer tells refresh_undo_button that an earlier adjustment of this line is
        // out of date.
        const Line replacement = std::make_shared<const LineItem>(std::move(changed));
        m_lines[row] = replacement;
        if (m_adjust_pending) {
            m_last_adjust_item = replacement;
            m_last_replaced = old;
            commit_pending_mode();
        }
        end_editing();
    } else {
        // The price is taken as typed, so a new line gets a zero margin rate and no rounding of
        // its own.
        LineItem added;
        added.source_url.clear();
        added.margin_rate = 0;
        added.round_unit = 1;
        added.round_mode = QStringLiteral("none");
        fill(added);
        const Line line = std::make_shared<const LineItem>(std::move(added));
        m_lines.push_back(line);
        if (m_adjust_pending) {
            m_last_adjust_item = line;
            // With no replaced line on record, undoing this adjustment removes the added line.
            m_last_replaced.reset();
            commit_pending_mode();
        }
    }
    lines_changed();
    clear_form();
}

void QuotePreviewDialog::on_save_product_clicked()
{
    const QString name = m_name_edit->text().trimmed();
    if (name.isEmpty()) {
        m_prompts->warning(this, NAME_MISSING_TITLE, NAME_MISSING_TEXT);
        return;
    }
    const QString unit = m_unit_edit->text().trimmed();
    // Quantity and stock link are not part of what is saved. The form stays filled, so the same
    // entry can still be added to the document afterwards.
    create_product(name, m_price_spin->value(), m_cost_spin->value(), {},
                   unit.isEmpty() ? DEFAULT_UNIT : unit);
    rebuild_product_picker();
    m_prompts->info(this, QStringLiteral("保存完了"), QStringLiteral("商品マスタに保存しました。"));
}

// ---- total adjustment ------------------------------------------------------------------------

void QuotePreviewDialog::on_fit_clicked()
{
    // The field has no decimals; llround turns its double into an integer without cutting off a
    // value that lies a hair below the whole yen.
    const auto target = static_cast<std::int64_t>(std::llround(m_target_spin->value()));
    if (target <= 0) {
        m_prompts->warning(this, NAME_MISSING_TITLE, QStringLiteral("税込み合計にしたい金額を入力してください。"));
        return;
    }
    const std::vector<LineItem> lines = items();
    const int selected_row = m_list->currentRow();
    const std::optional<int> selected = selected_row >= 0 ? std::optional<int>(selected_row) : std::nullopt;
    const std::optional<AdjustPlan> plan = plan_target(lines, target, m_tax_rounding, selected);
    if (!plan) {
        // Without a plan there are two cases to tell apart: the total already equals the target,
        // or no way to reach it was found.
        const double now = current_total(lines, m_tax_rounding);
        if (std::llround(now) == target)
            m_prompts->info(this, ADJUST_TITLE,
                      QStringLiteral("今の税込み合計はすでに%1円です。今と違う金額を指定してください。")
                          .arg(format_yen(now)));
        else
            m_prompts->info(this, ADJUST_TITLE,
                      QStringLiteral(
                          "この金額に合わせる方法が見つかりませんでした（上げるための明細がありません。値引き"
                          "の行・税込みとして計算した明細は対象外です）。"));
        return;
    }

    // A switch of tax rounding involves no line, so it takes effect at once without passing
    // through the form. It replaces the previous adjustment as the one to undo. The lines stay the
    // same, so the display is refreshed directly and items_changed is not sent.
    if (plan->kind == AdjustKind::Mode) {
        m_last_adjust_item.reset();
        m_last_replaced.reset();
        m_mode_undo = m_tax_rounding;
        set_tax_rounding(plan->mode);
        render_document();
        refresh_current_total();
        refresh_undo_button();
        update_total_preview();
        return;
    }

    // Clears the previous entry and adjustment first; done later, it would wipe the values filled
    // in below.
    end_editing();
    clear_form();
    if (plan->kind == AdjustKind::Discount) {
        m_name_edit->setText(QStringLiteral("値引き"));
        m_quantity_spin->setValue(1);
        m_unit_edit->setText(QStringLiteral("式"));
        m_cost_spin->setValue(0);
        {
            const QSignalBlocker blocker(m_tax_in_spin);
            m_tax_in_spin->setValue(0);
        }
        m_price_spin->setValue(plan->price);
        m_adjust_note.clear();
    } else {
        // The other kind of plan raises the price of an existing line. A missing index becomes -1
        // and stops here, with the form already cleared.
        const int row = plan->index.value_or(-1);
        if (row < 0 || row >= static_cast<int>(m_lines.size()))
            return;
        const double old_price = m_lines[static_cast<std::size_t>(row)]->sale_price;
        // Puts the form into editing mode for that row, so the button will update the line instead
        // of adding one. The planned price then replaces the one just loaded.
        load_line(row);
        m_price_spin->setValue(plan->price);
        m_adjust_note = QStringLiteral("「%1」の単価を %2円 → %3円 に上げます。")
                            .arg(m_lines[static_cast<std::size_t>(row)]->product_name, format_yen(old_price),
                                 format_yen(plan->price));
    }
    // Up to here just the form has changed. Pressing the add button applies the plan and records
    // it for undo; clear_form, and so the cancel button, discards it.
    m_adjust_pending = true;
    const bool mode_differs = plan->mode != m_tax_rounding;
    m_pending_mode = mode_differs ? std::optional<TaxRounding>(plan->mode) : std::nullopt;
    auto append_note = [this](const QString &line) {
        if (!m_adjust_note.isEmpty())
            m_adjust_note += QLatin1Char('\n');
        m_adjust_note += line;
    };
    if (mode_differs && plan->mode)
        append_note(
            QStringLiteral("消費税の端数処理を「%1」に切り替えます。").arg(rounding_label(plan->mode)));
    // Some totals cannot be made from whole yen before tax. At 10 percent with the tax rounded
    // down, 9 gives 9 and 10 gives 11, so a target of 10 is missed and the note names the total
    // that is reached.
    if (std::llround(plan->achieved) != target)
        append_note(
            QStringLiteral(
                "※%1円ちょうどにはできません（税込み合計は1円刻みでは作れない金額があります）。%2円になり"
                "ます。")
                .arg(format_yen(static_cast<double>(target)), format_yen(plan->achieved)));
    // The price signal has already drawn the preview, but before the mode and the note were set;
    // this call brings both in.
    update_total_preview();
}

void QuotePreviewDialog::on_undo_adjust_clicked()
{
    // The line is looked up anew because it may have been moved since the adjustment. If it is
    // gone, just the tax rounding is restored.
    const int row = row_of_line(m_last_adjust_item);
    if (row >= 0) {
        if (m_last_replaced) {
            // The original object itself goes back in, with all its fields. An edit open on this
            // row was loaded from the adjusted line, so it is given up.
            m_lines[static_cast<std::size_t>(row)] = m_last_replaced;
            if (m_editing_index == row) {
                end_editing();
                clear_form();
            }
        } else {
            // The adjustment had added this line, so undoing it takes the line out, and the edited
            // index is corrected as in delete_line.
            m_lines.erase(m_lines.begin() + row);
            if (m_editing_index == row) {
                end_editing();
                clear_form();
            } else if (m_editing_index && *m_editing_index > row) {
                m_editing_index = *m_editing_index - 1;
            }
        }
    }
    m_last_adjust_item.reset();
    m_last_replaced.reset();
    // Restored before lines_changed, so that the document and the totals are drawn with the old
    // mode.
    if (m_mode_undo) {
        set_tax_rounding(*m_mode_undo);
        m_mode_undo.reset();
    }
    lines_changed();
    // The form may still hold an unfinished entry, whose resulting total has changed with the
    // lines or the mode.
    update_total_preview();
}

// ---- saving and output -----------------------------------------------------------------------

bool QuotePreviewDialog::persist()
{
    // The panel does the saving from its own state, so it must have the current lines before
    // save_draft is called. Without a panel there is nothing to save to, and the result is false.
    Q_EMIT items_changed(items());
    // Without the stored id the save did not happen (the handler has told the user why), and the
    // dialog must not act as if it had.
    const std::optional<SavedDraft> saved = m_panel ? m_panel->save_draft() : std::nullopt;
    if (!saved)
        return false;
    // From here on the dialog stands for the stored record. An empty date leaves the one already
    // shown.
    m_quote_id = saved->quote_id;
    if (!saved->date.isEmpty())
        m_date = saved->date;
    // The merged originals are gone; the lines now belong to the new record.
    m_merged_ids.clear();
    // The document carries the quote id and the date, both of which may just have changed.
    render_document();
    return true;
}

void QuotePreviewDialog::on_save_clicked()
{
    if (m_lines.empty()) {
        m_prompts->warning(this, NO_LINES_TITLE, NO_LINES_TEXT);
        return;
    }
    if (!persist())
        return;
    m_saved = true;
    m_save_btn->setEnabled(false);
    m_save_close_btn->setText(QStringLiteral("閉じる"));
}

void QuotePreviewDialog::on_save_close_clicked()
{
    if (m_saved) {
        accept();
        return;
    }
    if (m_lines.empty()) {
        m_prompts->warning(this, NO_LINES_TITLE, NO_LINES_TEXT);
        return;
    }
    // A refused save leaves the dialog open with the lines as they are.
    if (!persist())
        return;
    m_saved = true;
    accept();
}

// Returns the path of the written file, or an empty string if none was written, whether by
// refusal, cancellation or error. A path also means that m_quote_id is set, which on_pdf_mail
// relies on.
QString QuotePreviewDialog::write_document_pdf(bool ask_path, bool with_fax_cover)
{
    // A document without an id is saved first, so that the PDF carries the number and date of its
    // record.
    if (!m_quote_id) {
        if (m_lines.empty()) {
            m_prompts->warning(this, NO_LINES_TITLE, NO_LINES_TEXT);
            return {};
        }
        if (!persist())
            return {};
        m_saved = true;
        m_save_btn->setEnabled(false);
        m_save_close_btn->setText(QStringLiteral("閉じる"));
    }
    // Rendering failed earlier and the view shows the reason; that text goes into the notice.
    if (m_rendered_html.isEmpty()) {
        show_output_notice(*m_prompts, this, pdf_failed_notice(m_view->toPlainText()));
        return {};
    }
    try {
        // The preview's cover carries no contact or fax number and keeps its default width.
        DocumentOutputOptions options;
        options.with_fax_cover = with_fax_cover;
        // document() is called after the possible save above, so it includes the new id and date.
        const DocumentOutputPlan plan = plan_document_output(document(), options, m_rendered_html);
        // No path ends the call quietly, with neither a file nor a notice.
        const std::optional<QString> path = document_output_path(*m_prompts, this, plan.file_name, ask_path);
        if (!path)
            return {};
        write_pdf(plan.html, *path);
        return *path;
    } catch (const std::exception &error) {
        show_output_notice(*m_prompts, this, pdf_failed_notice(error_message(error)));
        return {};
    }
}

void QuotePreviewDialog::on_pdf_save_as()
{
    const QString path = write_document_pdf(true, false);
    if (!path.isEmpty())
        show_output_notice(*m_prompts, this, pdf_saved_notice(path));
}

void QuotePreviewDialog::on_pdf_open()
{
    // Uses the path chosen without asking and leaves showing the file to whoever receives the
    // signal.
    const QString path = write_document_pdf(false, false);
    if (!path.isEmpty())
        Q_EMIT open_pdf_in_app_requested(path);
}

void QuotePreviewDialog::on_pdf_fax_open()
{
    const QString path = write_document_pdf(false, true);
    if (!path.isEmpty())
        Q_EMIT open_pdf_in_app_requested(path);
}

void QuotePreviewDialog::on_pdf_mail()
{
    // The PDF is written first and at a place the user picks, because a mailto link cannot carry
    // it and it has to be attached by hand.
    const QString path = write_document_pdf(true, false);
    if (path.isEmpty())
        return;
    // The id may be dereferenced here because a non-empty path implies a stored quote.
    std::optional<Quote> quote = get_quote(*m_quote_id);
    if (!quote) {
        // Deleted meanwhile from another window: the mail still goes out with what is shown here.
        quote.emplace();
        quote->id = *m_quote_id;
        quote->customer_name = m_customer_name;
        quote->project_name = m_project_name;
        quote->document_type = m_document_type;
        if (m_document_type == DOCUMENT_TYPE_INVOICE)
            quote->issued_at = m_date;
        else
            quote->created_at = m_date;
        quote->tax_rounding = m_tax_rounding;
    }
    QuoteEmail mail;
    try {
        // The addressing comes from the stored quote but the lines from this dialog. If composing
        // fails, the PDF already exists, so the notice gives its path together with the error.
        mail = build_quote_email(*quote, items());
    } catch (const std::exception &error) {
        show_output_notice(*m_prompts, this, mail_notice(path, false, error_message(error)));
        return;
    }
    const bool opened = m_prompts->open_mail(mail.to, mail.subject, mail.body);
    show_output_notice(*m_prompts, this, mail_notice(path, opened));
}

// ---- opening ---------------------------------------------------------------------------------

QuotePreviewDialog *open_quote_preview(QuotePanel *panel, const QuotePreviewRequest &request)
{
    // Returns at once and does not wait for the dialog, which blocks the other windows by its
    // modality. It deletes itself when closed, so the returned pointer must not be used after
    // that.
    auto *dialog = new QuotePreviewDialog(request, panel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    QObject::connect(dialog, &QuotePreviewDialog::items_changed, panel, &QuotePanel::set_items);
    // The panel's setter is given a plain string, so an unset mode is passed on as an empty
    // QString.
    QObject::connect(
        dialog, &QuotePreviewDialog::tax_rounding_changed, panel,
        [panel](const TaxRounding &value) { panel->set_tax_rounding(value.value_or(QString())); });
    QObject::connect(dialog, &QuotePreviewDialog::open_pdf_in_app_requested, panel,
                     &QuotePanel::open_pdf_in_app_requested);
    dialog->showMaximized();
    return dialog;
}

} // namespace orvane
