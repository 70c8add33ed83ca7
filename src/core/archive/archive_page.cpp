// The archive screen's page.
#include "archive/archive_page.h"

#include "errors.h"
#include "screens/list_table.h"
#include "screens/page_resources.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orvane {

QString render_archive_page_shell(const ThemeChoice &theme)
{
    QString kinds = QStringLiteral("<option value=\"\">種類：すべて</option>");
    for (const QString &k : ARCHIVE_KINDS)
        kinds += QStringLiteral("<option value=\"%1\">%1</option>").arg(k.toHtmlEscaped());
    const QString body =
        QStringLiteral(
            "<div class=\"list-screen page\" id=\"archiveScreen\">\n"
            "<h1>電子取引の保存</h1>\n"
            "<div class=\"lead\">PDF保存・メール・FAXで送った書類は、送った時点のPDFのまま自動で保管されます"
            "（電子帳簿保存法の電子取引）。保管した書類は訂正・削除できず、変更は新しい版として残ります。"
            "<a href=\"#\" id=\"rulesLink\">事務処理規程を作成</a></div>\n"
            "<div class=\"warn-box\" id=\"lateBanner\" hidden><b id=\"lateTitle\"></b><br>"
            "この機能より前に発行した書類は、送付したPDFが残っていません。現在の内容でPDFを作り、"
            "「後日保存」として保管できます（送付した時点のものとは扱われません）。<br>"
            "<button type=\"button\" class=\"btn\" id=\"lateBtn\">現在の内容で保管する</button> "
            "<button type=\"button\" class=\"btn\" id=\"lateDismissBtn\">今後表示しない</button></div>\n"
            "<div class=\"warn-box\" id=\"errorBox\" hidden></div>\n"
            "<form id=\"searchForm\" class=\"top-row archive-search\" autocomplete=\"off\">\n"
            "<label>取引年月日 <input type=\"date\" id=\"dateFrom\"> 〜 <input type=\"date\" "
            "id=\"dateTo\"></label>\n"
            "<label>取引金額 <input type=\"text\" id=\"amountMin\" inputmode=\"numeric\" "
            "placeholder=\"下限\" "
            "size=\"9\"> 〜 <input type=\"text\" id=\"amountMax\" inputmode=\"numeric\" placeholder=\"上限\" "
            "size=\"9\"> 円</label>\n"
            "<label>取引先 <input type=\"search\" id=\"party\" placeholder=\"名前の一部\" "
            "size=\"14\"></label>\n"
            "<select id=\"kind\">%1</select>\n"
            "<label>番号 <input type=\"search\" id=\"number\" size=\"10\"></label>\n"
            "<button type=\"submit\" class=\"btn primary\" id=\"searchBtn\">検索</button>\n"
            "<button type=\"button\" class=\"btn\" id=\"clearBtn\">条件をクリア</button>\n"
            "</form>\n"
            "<div class=\"top-row\">\n"
            "<div class=\"summary inline\"><span id=\"countText\">0件</span>　合計 <b "
            "id=\"sumText\">0円</b></div>\n"
            "<div class=\"spacer\"></div>\n"
            "<button type=\"button\" class=\"btn\" id=\"receivedBtn\">受領した書類を追加…</button>\n"
            "<button type=\"button\" class=\"btn\" id=\"exportBtn\">税務調査用に書き出す…</button>\n"
            "<button type=\"button\" class=\"btn\" id=\"checkBtn\">保管庫を検査</button>\n"
            "</div>\n"
            "<div class=\"card list-card\"><div class=\"table-scroll list-scroll\" id=\"listScroll\">\n"
            "<table id=\"archiveTable\" class=\"resizable list-table\">\n<thead><tr>"
            "<th style=\"width: 11%\">取引年月日</th><th style=\"width: 10%\">取引金額</th>"
            "<th style=\"width: 15%\">取引先</th><th style=\"width: 8%\">書類の種類</th>"
            "<th style=\"width: 10%\">番号</th><th style=\"width: 4%\">版</th>"
            "<th style=\"width: 10%\">送付方法</th><th style=\"width: 14%\">送付日時</th>"
            "<th style=\"width: 18%\">操作</th>"
            "</tr></thead>\n<tbody></tbody>\n</table>\n</div></div>\n</div>\n")
            .arg(kinds);
    ScreenPage page;
    page.title = QStringLiteral("電子取引の保存");
    page.theme = theme;
    page.style =
        list_table_css() + page_resource(QStringLiteral("purchase_lists.css")) +
        QStringLiteral(".archive-search{flex-wrap:wrap;gap:6px 12px}"
                       ".archive-search label{white-space:nowrap}"
                       "#rulesLink{color:var(--accent);font-weight:600}"
                       ".summary.inline{display:block;padding:0;margin:0;font-size:1.05em}"
                       ".tag.cancelled{background:var(--danger-bg,#fde2e1);color:var(--danger-fg,#8a1c1c)}");
    page.body = body;
    page.script = list_table_script() + page_resource(QStringLiteral("purchase_lists.js")) +
                  page_resource(QStringLiteral("archive_page.js"));
    return render_screen_page(page);
}

QString render_archive_page_shell()
{
    return render_archive_page_shell(resolve_theme_settings({}, {}));
}

QString archive_rows_json(const std::vector<ArchiveHit> &hits)
{
    ListRowsJson json;
    for (const ArchiveHit &h : hits) {
        const ArchivedFile &f = h.file;
        json.begin_row();
        json.add(static_cast<qint64>(f.id));
        json.add(f.issue_date);
        json.add(static_cast<qint64>(f.total));
        json.add(f.counterparty);
        json.add(f.document_type);
        json.add(f.number);
        json.add(static_cast<qint64>(f.version));
        json.add_flag(f.late);
        json.add(h.methods);
        json.add(QString(h.first_sent).replace(u'T', u' ').left(16));
        json.add_flag(h.cancelled);
        json.add_flag(h.replaced);
        json.add(f.file_name);
        json.end_row();
    }
    return json.take();
}

QString archive_set_data_script(const ArchiveSearchResult &result, const ArchivePageMeta &meta)
{
    QJsonObject m;
    m.insert(QStringLiteral("unarchived"), meta.unarchived);
    m.insert(QStringLiteral("dismissed"), meta.notice_dismissed);
    m.insert(QStringLiteral("error"), meta.error);
    m.insert(QStringLiteral("sum"), static_cast<double>(result.total_sum));
    return QStringLiteral("if(!window.archivePage)return false;window.archivePage.setData(") +
           archive_rows_json(result.hits) + QLatin1Char(',') + script_json(m) +
           QStringLiteral(");return true;");
}

ArchiveQuery archive_query_from_json(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ValueError(QStringLiteral("検索条件を読めませんでした。"));
    const QJsonObject o = doc.object();
    const auto field = [&](const char *key) { return o.value(QLatin1String(key)).toString(); };
    const QString kind = field("kind");
    if (!kind.isEmpty() && !ARCHIVE_KINDS.contains(kind))
        throw ValueError(QStringLiteral("書類の種類「%1」はありません。").arg(kind));
    return parse_archive_query(field("from"), field("to"), field("min"), field("max"), field("party"), kind,
                               field("number"));
}

} // namespace orvane
