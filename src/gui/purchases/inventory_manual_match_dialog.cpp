#include "purchases/inventory_manual_match_dialog.h"

#include "db/purchase_reads.h"
#include "documents/quote_render.h"
#include "purchases/manual_match_order.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

const QString NOTHING_FOUND = QStringLiteral("該当する明細がありません");

} // namespace

SalesLineListModel::SalesLineListModel(std::vector<SalesLine> lines, QObject *parent)
    : QAbstractListModel(parent)
    , m_lines(std::move(lines))
{
    m_labels.reserve(m_lines.size());
    m_keys.reserve(m_lines.size());
    const QString sep = QStringLiteral(" / ");
    for (const SalesLine &l : m_lines) {
        // Amount and quantity before the names, so that a narrow dialog cuts a long product name,
        // never the figures the user compares with the purchase.
        m_labels.push_back(l.issued_at.value_or(QString()).left(10) + QChar(0x3000) +
                           format_yen(l.sale_price * static_cast<double>(l.quantity)) +
                           QStringLiteral("円（数量 %1）").arg(l.quantity) + QChar(0x3000) + l.customer_name +
                           sep + l.project_name + sep + l.product_name);
        m_keys.push_back(
            (l.customer_name + QLatin1Char(' ') + l.project_name + QLatin1Char(' ') + l.product_name)
                .toLower());
    }
}

int SalesLineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : line_count() + 1;
}

QVariant SalesLineListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const bool placeholder = row >= line_count();
    switch (role) {
    case Qt::DisplayRole:
        return placeholder ? NOTHING_FOUND : m_labels[static_cast<std::size_t>(row)];
    case PLACEHOLDER_ROLE:
        return placeholder;
    default:
        return {};
    }
}

Qt::ItemFlags SalesLineListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= line_count())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

const SalesLine *SalesLineListModel::line(int row) const
{
    return row >= 0 && row < line_count() ? &m_lines[static_cast<std::size_t>(row)] : nullptr;
}

void SalesLineFilter::set_query(const QString &text)
{
    m_query = text.toLower();
    m_matcher.setPattern(m_query);
    m_placeholder = false;
    // Rows only: the one column is never filtered.
    invalidateRowsFilter();
    if (rowCount() == 0) {
        m_placeholder = true;
        invalidateRowsFilter();
    }
}

bool SalesLineFilter::filterAcceptsRow(int source_row, const QModelIndex &) const
{
    const auto *model = static_cast<const SalesLineListModel *>(sourceModel());
    if (source_row >= model->line_count())
        return m_placeholder;
    return !m_placeholder && (m_query.isEmpty() || m_matcher.indexIn(model->search_key(source_row)) >= 0);
}

ManualMatchDialog::ManualMatchDialog(const Purchase &purchase, QWidget *parent)
    : ManualMatchDialog(purchase, list_unmatched_sales_lines(), parent)
{}

ManualMatchDialog::ManualMatchDialog(const Purchase &purchase, std::vector<SalesLine> lines, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("手動で突合"));
    setMinimumSize(600, 480);
    auto *column = new QVBoxLayout(this);
    auto *text = new QLabel(
        QStringLiteral("仕入れ記録「%1」（%2・%3円）を、どの請求書明細と紐付けますか？\n"
                       "自動突合の候補に出てこなかった明細（日付を後から変更した等）も検索できます。\n"
                       "原価の金額と日付が仕入れに近い明細から順に並んでいます。")
            .arg(purchase.item_name, purchase.purchase_date.left(10), format_yen(purchase.total_price)),
        this);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    column->addWidget(text);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("顧客名・案件名・商品名で検索..."));
    column->addWidget(m_search);

    order_lines_for_purchase(lines, purchase);
    m_model = new SalesLineListModel(std::move(lines), this);
    m_filter = new SalesLineFilter(this);
    m_filter->setSourceModel(m_model);
    m_filter->set_query(QString());
    m_list = new QListView(this);
    // One height for every entry: the view lays out tens of thousands without measuring each.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setModel(m_filter);
    column->addWidget(m_list, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);

    connect(m_search, &QLineEdit::textChanged, m_filter, &SalesLineFilter::set_query);
    connect(buttons, &QDialogButtonBox::accepted, this, &ManualMatchDialog::try_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListView::doubleClicked, this, &ManualMatchDialog::try_accept);
    m_search->setFocus();
}

void ManualMatchDialog::try_accept()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || !m_list->selectionModel()->isSelected(current))
        return;
    const SalesLine *line = m_model->line(m_filter->mapToSource(current).row());
    if (!line)
        return;
    m_selected = *line;
    accept();
}

} // namespace orvane
