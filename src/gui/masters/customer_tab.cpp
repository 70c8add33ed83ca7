#include "masters/customer_tab.h"

#include "browser/browser_view.h"
#include "config/config.h"
#include "masters/customer_panel.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int BROWSER_WIDTH = 680;
constexpr int LIST_WIDTH = 320;

} // namespace

CustomerTabWidget::CustomerTabWidget(BrowserView *browser, CustomerListPanel *list_panel,
                                     CustomerPanel *customer_panel, QWidget *parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_list(list_panel)
    , m_form(customer_panel)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *browser_column = new QWidget;
    auto *column = new QVBoxLayout(browser_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_hint = new QLabel(browser_column);
    m_hint->setObjectName(QStringLiteral("customerBrowserHint"));
    m_hint->setTextFormat(Qt::RichText);
    m_hint->setWordWrap(true);
    m_hint->setText(
        QStringLiteral("<b>調べもの用ブラウザ</b>\u3000会社サイトの住所・電話番号を"
                       "<b>マウスで選んで右クリック</b>"
                       "すると、「〜欄へ」で右のフォームに直接入ります。手で打ち直す必要はありません。"));
    column->addWidget(m_hint);
    column->addWidget(m_browser, 1);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(browser_column);
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(m_form);
    // A wider window gives its extra width to the browser only.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setStretchFactor(2, 0);
    m_splitter->setSizes({BROWSER_WIDTH, LIST_WIDTH, config::RIGHT_PANE_DEFAULT_WIDTH});
    layout->addWidget(m_splitter);

    // The form is left only once its unsaved changes are settled; on キャンセル the list shows
    // the customer still in the form again.
    connect(m_list, &CustomerListPanel::customer_selected, this, [this](std::int64_t id) {
        // A click on the customer being edited keeps what is typed.
        const bool same = id == m_form->customer_id();
        if ((same && m_form->has_unsaved_changes()) || (!same && !m_form->settle_unsaved_changes())) {
            m_list->set_selected(m_form->customer_id());
            return;
        }
        m_form->load_customer(id);
        m_list->set_selected(id);
    });
    connect(m_list, &CustomerListPanel::new_customer_requested, this, [this] {
        if (!m_form->settle_unsaved_changes())
            return;
        m_form->clear_form();
        m_list->set_selected(std::nullopt);
    });
    // A saved customer stays highlighted; a deleted one leaves nothing highlighted.
    connect(m_form, &CustomerPanel::customers_changed, this,
            [this] { m_list->set_selected(m_form->customer_id()); });
    connect(m_form, &CustomerPanel::open_search_requested, m_browser,
            [this](const QUrl &url) { m_browser->setUrl(url); });
}

} // namespace orvane
