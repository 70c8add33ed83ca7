// The quote and invoice lists.
//
// A heavy user has ten thousand documents, so each row carries only its cells and a few data
// attributes; the three drop-down menus exist once in the page and are filled for the row whose
// trigger opened them. That keeps the page small enough to parse quickly, and the per-row
// conditions (invoice or quote, source addresses, tax-inclusive lines) still come from the data.
#include "screens/quote_list_page.h"

#include "db/database.h"
#include "documents/quote_render.h"
#include "errors.h"
#include "money/money.h"
#include "screens/list_table.h"

namespace orvane {

namespace {

const QString NOT_ENTERED = QStringLiteral("(未入力)");

const char16_t LIST_STYLE[] = uR"CSS(
h1 { font-size: calc(22px * var(--font-scale)); font-weight: 700; margin: 0 0 12px; }
.page { padding: 20px 24px 40px; }
.hint {
  background: var(--hint-bg); border: 1px solid var(--hint-border); border-radius: 8px;
  padding: 8px 12px; color: var(--text-muted); font-size: calc(12px * var(--font-scale)); margin-bottom: 14px;
}
.top-row { display: flex; align-items: center; gap: 10px; margin-bottom: 12px; flex-wrap: wrap; }
.top-row .spacer { flex: 1; }
#searchInput {
  width: calc(320px * var(--font-scale)); padding: 7px 10px; border-radius: 6px;
  border: 1px solid var(--border-strong); background: var(--surface); color: var(--text);
  font-size: calc(13px * var(--font-scale)); font-family: inherit;
}
.selection-actions { display: flex; align-items: center; gap: 8px; }
.selection-actions[hidden] { display: none; }
.selection-count { color: var(--text-muted); font-size: calc(12px * var(--font-scale)); }
.btn {
  padding: 6px 12px; border-radius: 6px; border: 1px solid var(--border-strong); background: var(--surface-alt);
  color: var(--text); cursor: pointer; font-family: inherit; font-size: calc(12px * var(--font-scale));
  white-space: nowrap;
}
.btn:hover:not(:disabled) { background: var(--hover-bg); }
.btn:disabled { opacity: 0.45; cursor: default; }
.btn.primary { background: var(--accent); border-color: var(--accent); color: var(--accent-text); font-weight: 700; }
.btn.primary:hover { background: var(--accent-hover); }
.btn.danger { color: var(--danger-text); }
.card { background: var(--surface); border: 1px solid var(--border); border-radius: 10px; overflow: hidden; }
#quoteTable { border-collapse: collapse; }
#quoteTable th {
  text-align: left; padding: 8px 8px; background: var(--surface-alt); color: var(--text-muted);
  font-weight: 500; font-size: calc(12px * var(--font-scale)); border-bottom: 1px solid var(--border);
}
#quoteTable td { padding: 7px 8px; border-bottom: 1px solid var(--border); vertical-align: middle; }
#quoteTable tbody tr:hover { background: var(--hover-bg); }
#quoteTable th.ops, #quoteTable td.ops { text-align: right; }
#quoteTable td.num { text-align: right; font-variant-numeric: tabular-nums; }
#quoteTable td.profit { color: #34d399; padding-right: 18px; }
#quoteTable td.empty { text-align: center; color: var(--text-faint); padding: 28px 8px; }
.tag {
  display: inline-block; padding: 1px 7px; border-radius: 4px; border: 1px solid currentColor;
  font-size: calc(11px * var(--font-scale)); font-weight: 700;
}
.tag.quote { color: #60a5fa; }
.tag.invoice { color: #f59e0b; }
.sent-badge { text-decoration: none; font-size: calc(12px * var(--font-scale)); cursor: pointer; }
.sent-badge.sent { color: #34d399; font-weight: 700; }
.sent-badge.unsent { color: var(--text-faint); }
.sent-badge:hover { text-decoration: underline; }
/* The fixed columns alone are wider than a browser pane beside the quote panel; the name and
   subject columns keep a readable width and the table scrolls sideways instead. */
#quoteTable { min-width: calc(1220px * var(--font-scale)); }
.subject { display: flex; align-items: center; gap: 6px; min-width: 0; }
.subject-text { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; min-width: 0; }
.removed-badge {
  flex-shrink: 0; color: var(--danger-text); font-weight: 700; font-size: calc(11px * var(--font-scale));
}
.ops .btn { padding: 4px 9px; margin-left: 4px; }
.dropdown-menu {
  display: none; position: fixed; z-index: 1000; min-width: calc(180px * var(--font-scale));
  background: var(--surface); border: 1px solid var(--border-strong); border-radius: 8px;
  box-shadow: 0 8px 24px rgba(0, 0, 0, 0.35); padding: 4px 0;
}
.dropdown-menu.open { display: block; }
.menu-item {
  display: block; width: 100%; text-align: left; padding: 7px 14px; border: none; background: none;
  color: var(--text); cursor: pointer; font-family: inherit; font-size: calc(12.5px * var(--font-scale));
  white-space: nowrap;
}
.menu-item:hover:not(:disabled) { background: var(--hover-bg); }
.menu-item:disabled { color: var(--text-faint); cursor: default; }
.menu-item.warn { color: #f59e0b; }
.menu-item.danger { color: var(--danger-text); }
.menu-sep { height: 1px; background: var(--border); margin: 4px 0; }
)CSS";

const char16_t LIST_SCRIPT[] = uR"JS(
function send(action, arg) {
  console.log("velorande:" + action + ":" + arg);
}
(function () {
  var openTrigger = null;
  var table = document.getElementById('quoteTable');
  var selectAll = document.getElementById('selectAll');
  var selectionBox = document.getElementById('selectionActions');
  var selectionCount = document.getElementById('selectionCount');
  var mergeBtn = document.getElementById('mergeBtn');
  var bulkDeleteBtn = document.getElementById('bulkDeleteBtn');
  var search = document.getElementById('searchInput');

  function closeMenus() {
    var open = document.querySelectorAll('.dropdown-menu.open');
    for (var i = 0; i < open.length; i++) open[i].classList.remove('open');
    openTrigger = null;
  }

  // The menu is shared by all rows: show the entries that apply to the trigger's row.
  function applies(condition, row) {
    switch (condition) {
      case 'urls': return row.urls === '1';
      case 'nourls': return row.urls !== '1';
      case 'quote': return row.doc === 'quote';
      case 'invoice': return row.doc === 'invoice';
      case 'taxinc': return row.taxinc === '1';
    }
    return true;
  }

  function openMenu(trigger) {
    var wasOpen = openTrigger === trigger;
    closeMenus();
    if (wasOpen) return;
    var menu = document.getElementById(trigger.dataset.menu);
    if (!menu) return;
    menu.dataset.id = trigger.dataset.id;
    var items = menu.querySelectorAll('[data-when]');
    for (var i = 0; i < items.length; i++)
      items[i].style.display = applies(items[i].dataset.when, trigger.dataset) ? '' : 'none';
    menu.classList.add('open');
    // The card clips its content, so the menu is placed on the viewport below the trigger,
    // right edges aligned.
    var r = trigger.getBoundingClientRect();
    menu.style.top = (r.bottom + 4) + 'px';
    menu.style.right = (document.documentElement.clientWidth - r.right) + 'px';
    menu.style.left = 'auto';
    openTrigger = trigger;
  }

  function checkedBoxes() {
    return Array.prototype.slice.call(table.querySelectorAll('tbody .row-check:checked'));
  }
  function checkedIds() {
    return checkedBoxes().map(function (box) { return box.dataset.id; }).join(',');
  }
  function updateSelection() {
    var n = checkedBoxes().length;
    selectionBox.hidden = n === 0;
    selectionCount.textContent = n + '件を選択中';
    mergeBtn.disabled = n < 2;
    bulkDeleteBtn.disabled = n < 1;
  }

  table.addEventListener('click', function (e) {
    var trigger = e.target.closest('.menu-trigger');
    if (trigger) {
      e.preventDefault();
      e.stopPropagation();
      openMenu(trigger);
      return;
    }
    var actionEl = e.target.closest('[data-action]');
    if (actionEl) {
      e.preventDefault();
      send(actionEl.dataset.action, actionEl.dataset.id);
    }
  });
  table.addEventListener('change', function (e) {
    if (e.target === selectAll) {
      var boxes = table.querySelectorAll('tbody .row-check');
      for (var i = 0; i < boxes.length; i++) boxes[i].checked = selectAll.checked;
    }
    updateSelection();
  });

  var menus = document.querySelectorAll('.dropdown-menu');
  for (var m = 0; m < menus.length; m++) {
    menus[m].addEventListener('click', function (e) {
      e.stopPropagation();
      var item = e.target.closest('[data-menu-action]');
      var id = this.dataset.id;
      if (!item || item.disabled) return;
      closeMenus();
      send(item.dataset.menuAction, id);
    });
  }
  document.addEventListener('click', closeMenus);
  window.addEventListener('scroll', closeMenus, true);

  mergeBtn.addEventListener('click', function () {
    var ids = checkedIds();
    if (ids) send('quote-merge', ids);
  });
  bulkDeleteBtn.addEventListener('click', function () {
    var ids = checkedIds();
    if (ids) send('quote-delete-bulk', ids);
  });

  search.addEventListener('input', function () {
    var q = search.value.toLowerCase();
    var rows = table.tBodies[0].rows;
    for (var i = 0; i < rows.length; i++) {
      var key = rows[i].dataset.key;
      if (key === undefined) continue;
      rows[i].style.display = (q === '' || key.indexOf(q) !== -1) ? '' : 'none';
    }
  });

  makeColumnsResizable('quoteTable');
  updateSelection();
})();
)JS";

QString or_not_entered(const QString &text)
{
    return text.isEmpty() ? NOT_ENTERED : text;
}

QString yen(double amount)
{
    return format_yen(amount) + QStringLiteral("円");
}

// A stored date that cannot be read must not take the whole list down: the row shows the id alone.
QString list_number(const Quote &q)
{
    const QString basis =
        q.document_type == DOCUMENT_TYPE_INVOICE ? q.issued_at.value_or(QString()) : q.created_at;
    try {
        return build_quote_number(basis, q.id).number;
    } catch (const ValueError &) {
        return QStringLiteral("-") + QString::number(q.id);
    }
}

void append_menu_item(QString &html, const char *action, const QString &label, const QString &tooltip = {},
                      const char *extra_class = nullptr, const char *when = nullptr)
{
    html += QStringLiteral("<button type=\"button\" class=\"menu-item");
    if (extra_class) {
        html += QLatin1Char(' ');
        html += QLatin1String(extra_class);
    }
    html += QLatin1Char('"');
    if (action) {
        html += QStringLiteral(" data-menu-action=\"");
        html += QLatin1String(action);
        html += QLatin1Char('"');
    } else {
        html += QStringLiteral(" disabled");
    }
    if (when) {
        html += QStringLiteral(" data-when=\"");
        html += QLatin1String(when);
        html += QLatin1Char('"');
    }
    if (!tooltip.isEmpty()) {
        html += QStringLiteral(" title=\"");
        html += tooltip.toHtmlEscaped();
        html += QLatin1Char('"');
    }
    html += QLatin1Char('>');
    html += label.toHtmlEscaped();
    html += QStringLiteral("</button>\n");
}

QString shared_menus()
{
    QString html;
    html += QStringLiteral("<div class=\"dropdown-menu\" id=\"pdfMenu\">\n");
    append_menu_item(html, "quote-pdf-save", QStringLiteral("名前を付けて保存..."));
    append_menu_item(html, "quote-pdf-open", QStringLiteral("アプリ内で開く"));
    append_menu_item(html, "quote-pdf-fax", QStringLiteral("FAX送付状を付けてアプリ内で開く"),
                     QStringLiteral("宛先・発信元・件名・枚数を記したFAX送付状を先頭に付けて開きます。"
                                    "FAXプリンタドライバへの印刷にお使いください。"));
    append_menu_item(html, "quote-pdf-email", QStringLiteral("メールで送る"));
    html += QStringLiteral("</div>\n<div class=\"dropdown-menu\" id=\"dnMenu\">\n");
    append_menu_item(html, "quote-dn-save", QStringLiteral("名前を付けて保存..."));
    append_menu_item(html, "quote-dn-open", QStringLiteral("アプリ内で開く"));
    append_menu_item(
        html, "quote-dn-fax", QStringLiteral("FAX送付状を付けて開く"),
        QStringLiteral("宛先・発信元・件名・枚数を記したFAX送付状を付けて、アプリ内で開きます。"));
    append_menu_item(html, "quote-dn-email", QStringLiteral("メールで送る"));
    html += QStringLiteral("</div>\n<div class=\"dropdown-menu\" id=\"moreMenu\">\n");
    append_menu_item(html, "quote-duplicate", QStringLiteral("複製"),
                     QStringLiteral("この内容を新しい1件として複製し、編集パネルへ読み込みます"
                                    "（保存するまでDBには反映されません）"));
    append_menu_item(html, "quote-open-urls", QStringLiteral("仕入先を開く"), {}, nullptr, "urls");
    append_menu_item(html, nullptr, QStringLiteral("仕入先を開く"),
                     QStringLiteral("仕入先URLが記録された明細がありません"), nullptr, "nourls");
    append_menu_item(html, "quote-invoice", QStringLiteral("請求書化"), {}, nullptr, "quote");
    append_menu_item(html, "quote-invoice-discount", QStringLiteral("⚠ 税込み価格で請求書化"),
                     QStringLiteral("消費税分(10%)を値引きして請求書化します。"
                                    "誤って押した場合は「税込み扱いを解除」で戻せます。"),
                     "warn", "quote");
    append_menu_item(
        html, "quote-revert-to-quote", QStringLiteral("見積に戻す（取り消し）"),
        QStringLiteral("請求書一覧から取り消し、明細・宛先はそのまま見積に戻します（削除はされません）。"),
        nullptr, "invoice");
    append_menu_item(
        html, "quote-clear-tax-included", QStringLiteral("税込み扱いを解除"),
        QStringLiteral("この見積・請求書の明細を、通常の税抜き計算（小計→消費税10%）へ戻します。"), "warn",
        "taxinc");
    html += QStringLiteral("<div class=\"menu-sep\"></div>\n");
    append_menu_item(html, "quote-delete", QStringLiteral("削除"), {}, "danger");
    html += QStringLiteral("</div>\n");
    return html;
}

void append_row(QString &html, const Quote &q, bool flagged)
{
    const bool invoice = q.document_type == DOCUMENT_TYPE_INVOICE;
    const QString id = QString::number(q.id);
    const QString number = list_number(q);
    const QString date = q.created_at.left(10);
    const Totals totals = calculate_totals(q.items, q.tax_rounding);
    const double profit = estimate_gross_profit(q.items, q.tax_rounding);
    bool has_url = false;
    bool has_tax_included = false;
    for (const LineItem &item : q.items) {
        has_url = has_url || !item.source_url.trimmed().isEmpty();
        has_tax_included = has_tax_included || item.tax_included;
    }

    const QString key =
        QStringList{number, date, q.customer_name, q.project_name}.join(QLatin1Char(' ')).toLower();
    const QString customer = or_not_entered(q.customer_name).toHtmlEscaped();
    const QString project = or_not_entered(q.project_name).toHtmlEscaped();

    html += QStringLiteral("<tr data-key=\"");
    html += key.toHtmlEscaped();
    html += QStringLiteral("\"><td><input type=\"checkbox\" class=\"row-check\" data-id=\"");
    html += id;
    html += QStringLiteral("\" data-type=\"");
    html += q.document_type.toHtmlEscaped();
    html += QStringLiteral("\" data-customer=\"");
    html += q.customer_name.toHtmlEscaped();
    html += QStringLiteral("\"></td><td>");
    html += invoice ? QStringLiteral("<span class=\"tag invoice\">請求書</span>")
                    : QStringLiteral("<span class=\"tag quote\">見積</span>");
    html += QStringLiteral("</td><td>");
    if (q.sent)
        html +=
            QStringLiteral(
                "<a href=\"#\" class=\"sent-badge sent\" data-action=\"quote-mark-unsent\" "
                "data-id=\"%1\" title=\"クリックすると送付済みを取り消せます（確認あり）\">✓ 送付済み</a>")
                .arg(id);
    else
        html +=
            QStringLiteral("<a href=\"#\" class=\"sent-badge unsent\" data-action=\"quote-mark-sent\" "
                           "data-id=\"%1\" title=\"クリックすると送付済みにできます（確認あり）\">未送付</a>")
                .arg(id);
    html += QStringLiteral("</td><td>");
    html += number.toHtmlEscaped();
    html += QStringLiteral("</td><td>");
    html += date.toHtmlEscaped();
    html += QStringLiteral("</td><td title=\"");
    html += customer;
    html += QStringLiteral("\">");
    html += customer;
    html += QStringLiteral("</td><td><div class=\"subject\"><span class=\"subject-text\" title=\"");
    html += project;
    html += QStringLiteral("\">");
    html += project;
    html += QStringLiteral("</span>");
    if (flagged)
        html += QStringLiteral(
            "<span class=\"removed-badge\" title=\"この明細の原価根拠にした仕入れ記録が、"
            "Haverlit側で削除・キャンセルされています。内容をご確認ください。\">⚠ 仕入れ削除済み</span>");
    html += QStringLiteral("</div></td><td class=\"num\">");
    html += yen(totals.total);
    html += QStringLiteral("</td><td class=\"num profit\">");
    html += yen(profit);
    html += QStringLiteral(
        "</td><td class=\"ops\"><button type=\"button\" class=\"btn\" data-action=\"quote-edit\" "
        "data-id=\"");
    html += id;
    html += QStringLiteral(
        "\">編集</button><button type=\"button\" class=\"btn menu-trigger\" data-menu=\"pdfMenu\" "
        "data-id=\"");
    html += id;
    html += QStringLiteral("\">PDF</button>");
    if (invoice) {
        html += QStringLiteral(
            "<button type=\"button\" class=\"btn menu-trigger\" data-menu=\"dnMenu\" data-id=\"");
        html += id;
        html += QStringLiteral("\">納品書</button>");
    }
    html += QStringLiteral("<button type=\"button\" class=\"btn menu-trigger more\" data-menu=\"moreMenu\" "
                           "title=\"その他の操作\" data-id=\"");
    html += id;
    html += invoice ? QStringLiteral("\" data-doc=\"invoice") : QStringLiteral("\" data-doc=\"quote");
    html += has_url ? QStringLiteral("\" data-urls=\"1") : QStringLiteral("\" data-urls=\"0");
    html += has_tax_included ? QStringLiteral("\" data-taxinc=\"1") : QStringLiteral("\" data-taxinc=\"0");
    html += QStringLiteral("\">⋯</button></td></tr>\n");
}

} // namespace

QuoteListData read_quote_list_data(SQLite::Database &db, bool invoices_only)
{
    QuoteListData data;
    data.quotes = list_quotes_with_items(db, invoices_only ? std::optional<QString>(DOCUMENT_TYPE_INVOICE)
                                                           : std::optional<QString>());
    data.removed_source_quote_ids = list_quote_ids_with_removed_source_allocations(db);
    return data;
}

QString render_quote_list_html(const QuoteListData &data, bool invoices_only, const ThemeChoice &theme)
{
    const QString title = invoices_only ? QStringLiteral("請求書一覧") : QStringLiteral("見積一覧");

    QString body;
    body.reserve(4096 + static_cast<qsizetype>(data.quotes.size()) * 1400);
    body += QStringLiteral("<div class=\"page\">\n<h1>");
    body += title;
    body += QStringLiteral(
        "</h1>\n<div class=\"hint\">「想定粗利額」は 請求総額（税込）− 原価 のおおよその金額です。"
        "「送付」のバッジはクリックで切り替えられます。</div>\n"
        "<div class=\"top-row\">\n"
        "<input type=\"search\" id=\"searchInput\" placeholder=\"番号・日付・顧客名・案件名で検索...\" "
        "autocomplete=\"off\">\n"
        "<div class=\"selection-actions\" id=\"selectionActions\" hidden>"
        "<span class=\"selection-count\" id=\"selectionCount\"></span>"
        "<button type=\"button\" class=\"btn\" id=\"mergeBtn\" disabled>統合</button>"
        "<button type=\"button\" class=\"btn danger\" id=\"bulkDeleteBtn\" disabled>削除</button>"
        "</div>\n<div class=\"spacer\"></div>\n");
    if (invoices_only)
        body += QStringLiteral(
            "<button type=\"button\" class=\"btn primary\" "
            "onclick=\"send('quote-new-invoice', '1')\">＋ 見積書なしで請求書を新規作成</button>\n");
    else
        body += QStringLiteral("<button type=\"button\" class=\"btn primary\" "
                               "onclick=\"send('quote-new', '1')\">＋ 新規見積を作成</button>\n");
    body += QStringLiteral(
        "</div>\n<div class=\"card\"><div class=\"table-scroll\">\n"
        "<table id=\"quoteTable\" class=\"resizable\">\n<thead><tr>"
        "<th style=\"width: 44px\"><input type=\"checkbox\" id=\"selectAll\" title=\"すべて選択\"></th>"
        "<th style=\"width: 64px\">種別</th><th style=\"width: 78px\">送付</th>"
        "<th style=\"width: 120px\">番号</th><th style=\"width: 100px\">日付</th>"
        "<th>顧客名</th><th>案件名</th><th style=\"width: 110px\">金額</th>"
        "<th style=\"width: 130px\">想定粗利額</th><th class=\"ops\" style=\"width: 270px\">操作</th>"
        "</tr></thead>\n<tbody>\n");
    if (data.quotes.empty())
        body += QStringLiteral("<tr><td colspan=\"10\" class=\"empty\">まだ登録がありません</td></tr>\n");
    for (const Quote &q : data.quotes)
        append_row(body, q, data.removed_source_quote_ids.contains(q.id));
    body += QStringLiteral("</tbody>\n</table>\n</div></div>\n</div>\n");
    body += shared_menus();

    ScreenPage page;
    page.title = title;
    page.theme = theme;
    page.style = resizable_table_css() + QString::fromUtf16(LIST_STYLE);
    page.body = body;
    page.script = resizable_table_script() + QString::fromUtf16(LIST_SCRIPT);
    return render_screen_page(page);
}

QString render_quote_list_html(bool invoices_only, const QString &theme, const QString &font_scale_key)
{
    SQLite::Database db = get_connection();
    const QuoteListData data = read_quote_list_data(db, invoices_only);
    const ThemeChoice choice = resolve_theme_settings(
        theme, font_scale_key, std::function<Settings()>([&db] { return get_settings(db); }));
    return render_quote_list_html(data, invoices_only, choice);
}

} // namespace orvane
