// The start page.
#include "screens/start_page.h"

#include "money/money.h"

#include "screens/page_resources.h"

#include <QUrl>
#include <vector>

namespace orvane {

namespace {

struct FixedTile
{
    const char *key;
    const char16_t *label;
    const char *colour;
    const char *paths; // the outline drawing in a 24 × 24 box
};

const FixedTile FIXED_TILES[] = {
    {"quotes", u"見積一覧", "#60a5fa",
     "<path d=\"M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z\"/><path d=\"M14 2v6h6\"/>"
     "<path d=\"M8 12h8M8 15h8M8 18h5\"/>"},
    {"invoices", u"請求書一覧", "#f59e0b",
     "<path d=\"M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z\"/><path d=\"M14 2v6h6\"/>"
     "<path d=\"M9 10l3 4 3-4M12 14v5M9.5 15.5h5M9.5 18h5\"/>"},
    {"customers", u"顧客管理", "#a78bfa",
     "<circle cx=\"9\" cy=\"8\" r=\"3.5\"/><path d=\"M2.5 20a6.5 6.5 0 0 1 13 0\"/>"
     "<circle cx=\"17\" cy=\"9\" r=\"2.5\"/><path d=\"M16.5 14a5 5 0 0 1 5 6\"/>"},
    {"products", u"商品マスタ", "#fbbf24",
     "<path d=\"M21 8l-9-5-9 5v8l9 5 9-5z\"/><path d=\"M3 8l9 5 9-5M12 13v8\"/>"},
};

// An onclick attribute value that sends one bridge message; the argument goes into the script as a
// JSON string literal, and the whole handler is escaped for the attribute.
QString send_handler(const QString &action, const QString &argument)
{
    return QStringLiteral("send(%1, %2)").arg(script_json(action), script_json(argument)).toHtmlEscaped();
}

QString favicon_url(const QString &location)
{
    return QStringLiteral("https://www.google.com/s2/favicons?domain=%1&sz=64")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(location)));
}

QString shortcut_tile(const Shortcut &s)
{
    const QString location = shortcut_location(s.url);
    const QString label = s.label.isEmpty() ? location : s.label;
    const QString slot = QString::number(s.slot);
    QString html;
    html += QStringLiteral("<div class=\"shortcut\">");
    html += QStringLiteral("<button class=\"sc-tile\" title=\"%1\" onclick=\"%2\">")
                .arg(label.toHtmlEscaped(), send_handler(QStringLiteral("open-url"), s.url));
    html += QStringLiteral("<span class=\"sc-icon\"><img src=\"%1\" alt=\"\" width=\"26\" height=\"26\" "
                           "onerror=\"this.style.visibility='hidden'\"></span>")
                .arg(favicon_url(location).toHtmlEscaped());
    html += QStringLiteral("<span class=\"sc-label\">%1</span></button>").arg(label.toHtmlEscaped());
    html += QStringLiteral("<div class=\"sc-actions\">");
    html += QStringLiteral("<button title=\"外部ブラウザで開く\" onclick=\"%1\">⧉</button>")
                .arg(send_handler(QStringLiteral("open-external"), s.url));
    html += QStringLiteral("<button title=\"編集\" onclick=\"%1\">✎</button>")
                .arg(send_handler(QStringLiteral("edit"), slot));
    html += QStringLiteral("<button title=\"削除\" onclick=\"%1\">✕</button>")
                .arg(send_handler(QStringLiteral("delete"), slot));
    html += QStringLiteral("</div></div>\n");
    return html;
}

const char16_t SHORTCUT_HINT[] = u"<p class=\"sc-hint\">よく使う仕入先のページを開いてから、上の<span "
                                 u"class=\"keycap\">ショートカットに追加</span>（ウィンドウが狭いときは<span "
                                 u"class=\"keycap\">☆追加</span>）を押すと、ここに並びます。</p>\n";

} // namespace

QString shortcut_location(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString host = parsed.host();
    if (!parsed.isValid() || host.isEmpty())
        return url;
    return parsed.port() >= 0 ? QStringLiteral("%1:%2").arg(host).arg(parsed.port()) : host;
}

QString render_start_page_html(const QMap<int, Shortcut> &shortcuts, int pending_matches,
                               const ThemeChoice &theme, const OverdueSummary &overdue,
                               bool purchases_syncing)
{
    std::vector<Shortcut> tiles;
    for (auto it = shortcuts.constBegin(); it != shortcuts.constEnd(); ++it) {
        if (it.key() < 0 || it.key() >= SHORTCUT_SLOT_COUNT)
            continue;
        Shortcut s = it.value();
        s.slot = it.key();
        tiles.push_back(s);
    }

    QString body;
    body += QStringLiteral(
        "<div class=\"home\">\n<h1>ホーム</h1>\n"
        "<p "
        "class=\"lead\">商品ページを開いて右パネルに積み上げ、最後に「見積書を仕上げる」で1枚にまとめます。</"
        "p>\n");

    if (purchases_syncing) {
        // The count would be the one before the sync; it follows when the sync has ended.
        body += QStringLiteral("<div class=\"banner syncing\" id=\"syncBanner\"><div class=\"banner-text\">"
                               "<div class=\"banner-title\">仕入れ記録を同期しています…</div>"
                               "終わると確認待ちの件数をここに出します。</div></div>\n");
    } else if (pending_matches > 0) {
        body += QStringLiteral("<div class=\"banner\"><div class=\"banner-text\">"
                               "<div class=\"banner-title\">確認待ちの突合が %1 件あります</div>"
                               "仕入れと請求書の明細の対応を、機械では確かめきれませんでした（容量・型番が確"
                               "認できない、候補が複数ある、など）。"
                               "<br>在庫ページで、対応する明細を選んでください。</div>"
                               "<button onclick=\"%2\">在庫ページを開く</button></div>\n")
                    .arg(pending_matches)
                    .arg(send_handler(QStringLiteral("open"), QStringLiteral("inventory")));
    }

    if (overdue.count > 0) {
        body += QStringLiteral(
                    "<div class=\"banner overdue\" id=\"overdueBanner\"><div class=\"banner-text\">"
                    "<div class=\"banner-title\">お支払期限を過ぎた請求書が %1 件あります（未回収 %2円）"
                    "</div>入金を確認したら記録し、必要なら督促メールを送りましょう。</div>"
                    "<button onclick=\"%3\">入金管理を開く</button></div>\n")
                    .arg(overdue.count)
                    .arg(format_yen(double(overdue.left)),
                         send_handler(QStringLiteral("open"), QStringLiteral("payments")));
    }

    body += QStringLiteral(
        "<div class=\"hint-box\"><div class=\"hint-title\">はじめての方へ：見積書ができるまで</div>\n"
        "<div class=\"steps\">\n"
        "<div class=\"step\"><span class=\"step-num\">1</span><div><div "
        "class=\"step-title\">仕入先のページを開く</div>"
        "<div "
        "class=\"step-text\">上のアドレスバーにURLを貼るか、下のショートカットから開きます。</div></div></"
        "div>\n"
        "<div class=\"step\"><span class=\"step-num\">2</span><div><div "
        "class=\"step-title\">右パネルで売価を決める</div>"
        "<div class=\"step-text\">商品名と原価を入れると、上乗せ率を加えた売価が出ます。</div></div></div>\n"
        "<div class=\"step\"><span class=\"step-num\">3</span><div><div "
        "class=\"step-title\">見積書を仕上げる</div>"
        "<div class=\"step-text\">追加した商品がまとまった見積書のPDFができます。</div></div></div>\n"
        "</div></div>\n");

    body += QStringLiteral("<div class=\"section-label\">よく使う操作</div>\n<div class=\"quick-grid\">\n");
    for (const FixedTile &t : FIXED_TILES) {
        body += QStringLiteral(
                    "<button class=\"quick-tile\" onclick=\"%1\"><svg viewBox=\"0 0 24 24\" fill=\"none\" "
                    "stroke=\"%2\" stroke-width=\"1.8\" stroke-linecap=\"round\" "
                    "stroke-linejoin=\"round\">%3</svg><span>%4</span></button>\n")
                    .arg(send_handler(QStringLiteral("open"), QString::fromLatin1(t.key)),
                         QString::fromLatin1(t.colour), QString::fromLatin1(t.paths),
                         QString::fromUtf16(t.label));
    }
    body += QStringLiteral("</div>\n<div class=\"section-label\">ショートカット</div>\n");

    if (tiles.empty()) {
        body += QStringLiteral(
            "<div class=\"sc-empty\"><div class=\"sc-empty-title\">まだショートカットがありません</div>\n");
        body += QString::fromUtf16(SHORTCUT_HINT);
        body += QStringLiteral("</div>\n");
    } else {
        body += QStringLiteral("<div class=\"shortcut-grid\">\n");
        for (const Shortcut &s : tiles)
            body += shortcut_tile(s);
        body += QStringLiteral("</div>\n");
        body += QString::fromUtf16(SHORTCUT_HINT);
    }
    body += QStringLiteral("</div>\n");

    ScreenPage page;
    page.title = QStringLiteral("ホーム");
    page.theme = theme;
    page.style = page_resource(QStringLiteral("start_page.css"));
    page.body = body;
    page.script = page_resource(QStringLiteral("start_page.js"));
    return render_screen_page(page);
}

} // namespace orvane
