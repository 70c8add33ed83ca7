#include "browser/browser_view.h"

#include "browser/app_scheme.h"
#include "text/invoice_number.h"
#include "text/text_length.h"
#include "text/url_safety.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <cstdio>
#include <exception>
#include <optional>

namespace orvane {

namespace {

constexpr int PREVIEW_CHARS = 20;
constexpr int REGISTRATION_SELECTION_MAX_CHARS = 40;
constexpr int RISKY_URL_SHOWN_CHARS = 200;

// A menu text shows "&" as a mnemonic marker unless it is doubled.
QString menu_text(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

bool is_web_link(const QString &link)
{
    return link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

const QList<FieldMenuEntry> &quote_panel_field_menu()
{
    static const QList<FieldMenuEntry> entries = {
        {QStringLiteral("を商品名欄へ"), QStringLiteral("product_name")},
        {QStringLiteral("を価格欄へ"), QStringLiteral("price")},
        {QStringLiteral("を商品詳細欄へ"), QStringLiteral("product_detail")},
        {QStringLiteral("を購入店名欄へ"), QStringLiteral("shop_name")},
    };
    return entries;
}

const QList<FieldMenuEntry> &customer_field_menu()
{
    static const QList<FieldMenuEntry> entries = {
        {QStringLiteral("を顧客名欄へ"), QStringLiteral("name")},
        {QStringLiteral("をフリガナ欄へ"), QStringLiteral("furigana")},
        {QStringLiteral("を担当者名欄へ"), QStringLiteral("contact_name")},
        {QStringLiteral("を郵便番号欄へ"), QStringLiteral("postal_code")},
        {QStringLiteral("を住所欄へ"), QStringLiteral("address")},
        {QStringLiteral("を電話番号欄へ"), QStringLiteral("phone")},
        {QStringLiteral("をFAX番号欄へ"), QStringLiteral("fax")},
        {QStringLiteral("をメールアドレス欄へ"), QStringLiteral("email")},
    };
    return entries;
}

QString selection_preview(const QString &text)
{
    if (char_count(text) <= PREVIEW_CHARS)
        return text;
    return first_chars(text, PREVIEW_CHARS) + QStringLiteral("…");
}

BrowserView::BrowserView(QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(parent)
{
    m_page = new WebPage(profile ? profile : shared_browser_profile(), this);
    setPage(m_page);
    connect(m_page, &WebPage::bridge_message, this, &BrowserView::on_bridge_message_received);
    connect(m_page, &WebPage::risky_navigation_requested, this, &BrowserView::risky_navigation_requested);
    connect(m_page, &WebPage::new_window_requested, this, &BrowserView::new_tab_requested);
}

void BrowserView::show_screen(const QString &html)
{
    m_page->show_screen(html);
}

void BrowserView::allow_risky_host(const QString &url)
{
    m_page->allow_risky_host(url);
}

void BrowserView::open_typed(const QString &typed_text, const QUrl &url)
{
    m_page->expect_typed(typed_text, url);
    setUrl(url);
}

void BrowserView::set_field_menu(const QList<FieldMenuEntry> &entries)
{
    m_field_menu = entries;
}

const QList<FieldMenuEntry> &BrowserView::field_menu() const
{
    return m_field_menu.isEmpty() ? quote_panel_field_menu() : m_field_menu;
}

void BrowserView::on_bridge_message_received(const QString &action, const QString &argument)
{
    if (std::optional<PageAction> request = parse_page_action(action, argument))
        Q_EMIT page_action(*request);
}

ContextTarget BrowserView::read_context_target() const
{
    ContextTarget target;
    if (const QWebEngineContextMenuRequest *request = lastContextMenuRequest()) {
        target.selected_text = request->selectedText();
        target.editable = request->isContentEditable();
        target.link_url = request->linkUrl().toString();
    }
    return target;
}

void BrowserView::populate_context_menu(QMenu *menu, const ContextTarget &target)
{
    if (target.editable) {
        connect(menu->addAction(QStringLiteral("貼り付け")), &QAction::triggered, this,
                [this] { triggerPageAction(QWebEnginePage::Paste); });
        menu->addSeparator();
    }

    const QString link = target.link_url.trimmed();
    if (is_web_link(link)) {
        QAction *new_tab = menu->addAction(QStringLiteral("リンクを新しいタブで開く"));
        new_tab->setEnabled(isSignalConnected(QMetaMethod::fromSignal(&BrowserView::new_tab_requested)));
        connect(new_tab, &QAction::triggered, this, [this, link] { Q_EMIT new_tab_requested(QUrl(link)); });
        connect(menu->addAction(QStringLiteral("リンクを外部ブラウザで開く")), &QAction::triggered, this,
                [this, link] {
                    Q_EMIT page_action({QStringLiteral("open-external"), link});
                });
        connect(menu->addAction(QStringLiteral("リンクのアドレスをコピー")), &QAction::triggered, this,
                [link] { QGuiApplication::clipboard()->setText(link); });
        menu->addSeparator();
    }

    const QString selection = target.selected_text.trimmed();
    if (!selection.isEmpty()) {
        const QString preview = menu_text(selection_preview(selection));
        // The application's own screens (a workbook opened for reference, say) have no web address:
        // their internal one lives for one run only and would let a stored line reopen a stale
        // screen, so the text comes without a source.
        const QString source_url = is_app_url(url()) ? QString() : url().toString();
        if (char_count(selection) <= REGISTRATION_SELECTION_MAX_CHARS) {
            const QString number = normalize_registration_number(selection);
            if (!number.isEmpty()) {
                const QString lookup = nta_detail_url(number);
                connect(menu->addAction(number + QStringLiteral(" を国税庁の確認ページで開く")),
                        &QAction::triggered, this, [this, lookup] {
                            Q_EMIT page_action({QStringLiteral("open-url"), lookup});
                        });
                menu->addSeparator();
            }
        }
        for (const FieldMenuEntry &entry : field_menu()) {
            const QString field = entry.field;
            connect(menu->addAction(QStringLiteral("\"%1\" %2").arg(preview, menu_text(entry.suffix))),
                    &QAction::triggered, this, [this, field, selection, source_url] {
                        Q_EMIT send_selection_to_field(field, selection, source_url);
                    });
        }
        menu->addSeparator();
        const QString copied = target.selected_text;
        connect(menu->addAction(QStringLiteral("コピー")), &QAction::triggered, this,
                [copied] { QGuiApplication::clipboard()->setText(copied); });
        menu->addSeparator();
    }

    add_navigation_items(menu);
}

void BrowserView::add_navigation_items(QMenu *menu)
{
    QWebEngineHistory *h = history();
    QAction *back_action = menu->addAction(QStringLiteral("戻る"));
    back_action->setEnabled(h && h->canGoBack());
    connect(back_action, &QAction::triggered, this, &QWebEngineView::back);
    QAction *forward_action = menu->addAction(QStringLiteral("進む"));
    forward_action->setEnabled(h && h->canGoForward());
    connect(forward_action, &QAction::triggered, this, &QWebEngineView::forward);
    connect(menu->addAction(QStringLiteral("再読み込み")), &QAction::triggered, this,
            &QWebEngineView::reload);
}

void BrowserView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPoint at = mapToGlobal(QPoint(0, 0));
    try {
        at = event->globalPos();
        populate_context_menu(menu, read_context_target());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "context menu failed: %s\n", e.what());
        menu->clear();
        add_navigation_items(menu);
    }
    event->accept();
    menu->popup(at);
}

QMessageBox *make_risky_address_box(QWidget *parent, const QString &url, const QString &reason)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("偽のサイトの可能性があります"));
    box->setText(
        QStringLiteral(
            "このアドレスは、本物のサイトによく似た文字を使っている可能性があります。\n"
            "\n"
            "\u3000サイトの名前：%1\n"
            "\u3000理由：%2\n"
            "\n"
            "ログインや支払いの情報は、入力しないでください。心当たりがなければ、開かないでください。")
            .arg(display_host(url), reason));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("アドレス：") + first_chars(url, RISKY_URL_SHOWN_CHARS));
    box->addButton(QStringLiteral("それでも開く"), QMessageBox::AcceptRole)
        ->setObjectName(QStringLiteral("openAnyway"));
    QPushButton *keep_away = box->addButton(QStringLiteral("開かない"), QMessageBox::RejectRole);
    keep_away->setObjectName(QStringLiteral("doNotOpen"));
    box->setDefaultButton(keep_away);
    box->setEscapeButton(keep_away);
    return box;
}

bool ask_open_risky_address(QWidget *parent, const QString &url, const QString &reason)
{
    QMessageBox *box = make_risky_address_box(parent, url, reason);
    box->exec();
    const QAbstractButton *clicked = box->clickedButton();
    const bool open = clicked && clicked->objectName() == QLatin1String("openAnyway");
    delete box;
    return open;
}

void confirm_risky_navigation(BrowserView *view, const QString &url, const QString &reason)
{
    QPointer<BrowserView> guard(view);
    if (!ask_open_risky_address(view ? view->window() : nullptr, url, reason) || !guard)
        return;
    guard->allow_risky_host(url);
    guard->setUrl(QUrl(url));
}

} // namespace orvane
