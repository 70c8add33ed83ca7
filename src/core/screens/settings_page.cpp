// The settings screen.
#include "screens/settings_page.h"

#include "archive/office_rules.h"

#include "config/config.h"
#include "db/database.h"
#include "db/masters.h"
#include "screens/page_resources.h"
#include "screens/web_theme.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace orvane {

const std::vector<std::pair<QString, QString>> THEME_LABELS = {
    {QStringLiteral("dark"), QStringLiteral("ダーク")},
    {QStringLiteral("default"), QStringLiteral("デフォルト（中間色）")},
    {QStringLiteral("white"), QStringLiteral("ライト（生成り）")},
};

const std::vector<std::pair<QString, QString>> FONT_SCALE_LABELS = {
    {QStringLiteral("90"), QStringLiteral("小（90%）")},
    {QStringLiteral("100"), QStringLiteral("標準（100%）")},
    {QStringLiteral("115"), QStringLiteral("大（115%）")},
    {QStringLiteral("130"), QStringLiteral("特大（130%）")},
};

const std::vector<std::pair<QString, QString>> TEMPLATE_PLACEHOLDERS = {
    {QStringLiteral("customer_name"), QStringLiteral("顧客名")},
    {QStringLiteral("project_name"), QStringLiteral("案件名")},
    {QStringLiteral("document_type"), QStringLiteral("見積書／請求書")},
    {QStringLiteral("quote_number"), QStringLiteral("見積書・請求書番号")},
    {QStringLiteral("total"), QStringLiteral("合計金額")},
};

namespace {

QString esc(const QString &s)
{
    return s.toHtmlEscaped();
}

QString tag_html(const QString &text)
{
    return QStringLiteral("<span class=\"tag\">%1</span>").arg(esc(text));
}

QString select_html(const QString &key, const QString &label,
                    const std::vector<std::pair<QString, QString>> &choices, const QString &current)
{
    QString options;
    for (const auto &[value, text] : choices)
        options +=
            QStringLiteral("<option value=\"%1\"%2>%3</option>")
                .arg(esc(value), value == current ? QStringLiteral(" selected") : QString(), esc(text));
    return QStringLiteral("<div class=\"field\"><label for=\"f-%1\">%2</label>"
                          "<select id=\"f-%1\">%3</select></div>\n")
        .arg(key, esc(label), options);
}

QString input_html(const QString &key, const QString &label, const QString &tag, const QString &value,
                   const QString &placeholder = {})
{
    return QStringLiteral("<div class=\"field\"><label for=\"f-%1\">%2%3</label>"
                          "<input type=\"text\" id=\"f-%1\" value=\"%4\"%5 autocomplete=\"off\"></div>\n")
        .arg(key, esc(label), tag.isEmpty() ? QString() : tag_html(tag), esc(value),
             placeholder.isEmpty() ? QString() : QStringLiteral(" placeholder=\"%1\"").arg(esc(placeholder)));
}

// The default text as the empty editor shows it: what a mail or cover will say when the field
// is left empty, its placeholders written as their chip labels.
QString default_text_hint(const QString &default_text)
{
    QString text = default_text;
    for (const auto &[key, label] : TEMPLATE_PLACEHOLDERS)
        text.replace(QLatin1Char('{') + key + QLatin1Char('}'), QStringLiteral("〔%1〕").arg(label));
    return QStringLiteral("空欄のときは既定の文章を使います：\n") + text;
}

QString editor_html(const QString &key, const QString &label, bool multi_line, const QString &value,
                    const QString &default_text)
{
    return QStringLiteral("<div class=\"field\"><label>%2</label>"
                          "<div class=\"tpl-editor %3\" id=\"f-%1\" data-template=\"%1\" "
                          "data-placeholder=\"%5\" data-empty=\"%6\" "
                          "contenteditable=\"true\" spellcheck=\"false\">%4</div>"
                          "<button type=\"button\" class=\"link-btn\" id=\"reset-%1\" "
                          "onclick=\"resetTemplate('%1')\">既定の文章に戻す</button></div>\n")
        .arg(key, esc(label), multi_line ? QStringLiteral("multi") : QStringLiteral("single"),
             template_editor_html(value), esc(default_text_hint(default_text)),
             value.trimmed().isEmpty() ? QStringLiteral("true") : QStringLiteral("false"));
}

QString chip_buttons_html(const QString &group)
{
    QString buttons;
    for (const auto &[key, label] : TEMPLATE_PLACEHOLDERS)
        buttons += QStringLiteral("<button type=\"button\" class=\"chip-btn\" id=\"chip-%1-%2\" "
                                  "onclick=\"insertPlaceholder('%1','%2')\">%3</button>")
                       .arg(group, key, esc(label));
    return QStringLiteral("<div class=\"chips\">%1</div>\n").arg(buttons);
}

QString section_start(const QString &id, const QString &heading, const QString &tag = {})
{
    return QStringLiteral("<section class=\"card\" id=\"%1\"><h2>%2%3</h2>\n")
        .arg(id, esc(heading), tag.isEmpty() ? QString() : tag_html(tag));
}

QString hint_html(const QString &text)
{
    return QStringLiteral("<p class=\"hint\">%1</p>\n")
        .arg(esc(text).replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

QString button_html(const QString &id, const QString &action, const QString &text,
                    const QString &extra_class = {})
{
    return QStringLiteral(
               "<button type=\"button\" class=\"btn%1\" id=\"%2\" onclick=\"send('%3','1')\">%4</button>")
        .arg(extra_class.isEmpty() ? QString() : QLatin1Char(' ') + extra_class, id, action, esc(text));
}

QString seal_preview_html(const QString &path)
{
    const QString empty = QStringLiteral("<div class=\"seal-empty\" id=\"seal-preview\">未設定</div>\n");
    if (path.isEmpty())
        return empty;
    const QFileInfo info(path);
    if (!info.isFile())
        return empty;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return empty;
    const QByteArray data = file.readAll();
    const QString suffix = info.suffix().toLower();
    QString media;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        media = QStringLiteral("image/jpeg");
    else
        media = QStringLiteral("image/") + (suffix.isEmpty() ? QStringLiteral("png") : suffix);
    return QStringLiteral(
               "<img class=\"seal-image\" id=\"seal-preview\" alt=\"印鑑画像\" src=\"data:%1;base64,%2\">\n")
        .arg(esc(media), QString::fromLatin1(data.toBase64()));
}

struct NavEntry
{
    const char16_t *id;
    const char16_t *text;
};

const NavEntry NAV[] = {
    {u"sec-display", u"1. 表示設定"},
    {u"sec-margin", u"2. 見積のデフォルト値"},
    {u"sec-email", u"3. メール送信の定型文"},
    {u"sec-fax", u"4. FAX送付状の定型文"},
    {u"sec-company", u"5. 自社情報"},
    {u"sec-bank", u"6. 振込先"},
    {u"sec-seal", u"7. 印鑑画像"},
    {u"sec-backup", u"8. バックアップの保存先"},
    {u"sec-reminder", u"9. 督促メールの定型文"},
    {u"sec-archive", u"10. 電子取引の保存"},
    {u"sec-accounting", u"11. 会計ソフト連携"},
};

} // namespace

QString template_editor_html(const QString &text)
{
    QString out;
    QString pending;
    auto flush = [&] {
        out += esc(pending).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        pending.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        bool matched = false;
        if (text[i] == QLatin1Char('{')) {
            for (const auto &[key, label] : TEMPLATE_PLACEHOLDERS) {
                const QString placeholder = QLatin1Char('{') + key + QLatin1Char('}');
                if (QStringView(text).mid(i).startsWith(placeholder)) {
                    flush();
                    out += QStringLiteral(
                               "<span class=\"chip\" contenteditable=\"false\" data-key=\"%1\">%2</span>")
                               .arg(key, esc(label));
                    i += placeholder.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) {
            // Stored line breaks may come as CR LF from older data; each counts once.
            if (text[i] == QLatin1Char('\r')) {
                pending += QLatin1Char('\n');
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                    ++i;
            } else {
                pending += text[i];
            }
            ++i;
        }
    }
    flush();
    return out;
}

QString render_settings_page_html(const Settings &settings)
{
    const auto value = [&](const char *key) { return settings.value(QString::fromLatin1(key)); };
    const ThemeChoice theme = resolve_theme_settings({}, {}, settings);

    QString body;
    body += QStringLiteral("<h1>基本設定</h1>\n<div class=\"layout\">\n<div class=\"content\">\n");

    body += section_start(QStringLiteral("sec-display"), QStringLiteral("表示設定"));
    body += hint_html(QStringLiteral("アプリの画面（この画面や見積一覧・顧客管理等）の見た目を変更します。"
                                     "印刷される見積書・請求書には影響しません。"));
    body += QStringLiteral("<div class=\"row\">\n");
    body += select_html(QStringLiteral("theme"), QStringLiteral("テーマ"), THEME_LABELS, theme.theme);
    body += select_html(QStringLiteral("font_scale"), QStringLiteral("フォントサイズ"), FONT_SCALE_LABELS,
                        theme.font_scale_key);
    body += QStringLiteral("</div>\n</section>\n");

    body += section_start(QStringLiteral("sec-margin"), QStringLiteral("見積のデフォルト値"));
    body += hint_html(QStringLiteral("見積パネルの「商品情報」カードを開いたときの上乗せ率の初期値です。"
                                     "商品ごとに入力し直すこともできます。"));
    body += input_html(QStringLiteral("default_margin_rate"), QStringLiteral("デフォルト上乗せ率(%)"), {},
                       value("default_margin_rate"), QStringLiteral("20"));
    body += QStringLiteral("</section>\n");

    body += section_start(QStringLiteral("sec-email"), QStringLiteral("メール送信の定型文"));
    body +=
        hint_html(QStringLiteral("下のボタンを押すと、最後にカーソルがあった欄（件名／本文）のその位置へ"
                                 "プレースホルダーを挿入します。 自分で{customer_name}のように打ち込む必要は"
                                 "ありません。\n※mailto:の仕様上、PDFの添付は自動では行われません。"
                                 "メールソフトが開いたら手動で添付してください。"));
    body += chip_buttons_html(QStringLiteral("mail"));
    body += editor_html(QStringLiteral("email_subject_template"), QStringLiteral("件名テンプレート"), false,
                        value("email_subject_template"), DEFAULT_EMAIL_SUBJECT_TEMPLATE);
    body += editor_html(QStringLiteral("email_body_template"), QStringLiteral("本文テンプレート"), true,
                        value("email_body_template"), DEFAULT_EMAIL_BODY_TEMPLATE);
    body += QStringLiteral("</section>\n");

    body += section_start(QStringLiteral("sec-fax"), QStringLiteral("FAX送付状の定型文"));
    body += hint_html(
        QStringLiteral("「FAX送付状を付けてアプリ内で開く」で先頭に付く送付状の件名・メッセージです。 "
                       "プレースホルダーはメール送信の定型文と同じものが使えます。下のボタンで、最後に "
                       "カーソルがあった欄へ挿入できます。宛先・発信元・枚数は送付状に自動で入るため、 "
                       "ここでは含めなくて構いません。"));
    body += chip_buttons_html(QStringLiteral("fax"));
    body += editor_html(QStringLiteral("fax_cover_subject_template"), QStringLiteral("件名テンプレート"),
                        false, value("fax_cover_subject_template"), DEFAULT_FAX_COVER_SUBJECT_TEMPLATE);
    body +=
        editor_html(QStringLiteral("fax_cover_message_template"), QStringLiteral("メッセージテンプレート"),
                    true, value("fax_cover_message_template"), DEFAULT_FAX_COVER_MESSAGE_TEMPLATE);
    body += QStringLiteral("</section>\n");

    const QString required = QStringLiteral("必須");
    const QString optional = QStringLiteral("任意");
    body += section_start(QStringLiteral("sec-company"), QStringLiteral("自社情報"),
                          QStringLiteral("見積書・請求書に印字されます"));
    body += input_html(QStringLiteral("company_name"), QStringLiteral("会社名・屋号"), required,
                       value("company_name"));
    body += input_html(QStringLiteral("representative_name"), QStringLiteral("代表者名"), optional,
                       value("representative_name"));
    body += input_html(QStringLiteral("company_address"), QStringLiteral("住所"), required,
                       value("company_address"), QStringLiteral("〒000-0000 住所（郵便番号込みで入力）"));
    body += input_html(QStringLiteral("company_phone"), QStringLiteral("電話番号"), required,
                       value("company_phone"));
    body += input_html(QStringLiteral("company_email"), QStringLiteral("メールアドレス"), optional,
                       value("company_email"));
    body += input_html(QStringLiteral("invoice_registration_number"), QStringLiteral("インボイス登録番号"),
                       optional, value("invoice_registration_number"), QStringLiteral("T1234567890123"));
    body += QStringLiteral("</section>\n");

    body += section_start(QStringLiteral("sec-bank"), QStringLiteral("振込先"),
                          QStringLiteral("請求書にのみ印字されます"));
    body += input_html(QStringLiteral("bank_name"), QStringLiteral("銀行名"), {}, value("bank_name"));
    body += input_html(QStringLiteral("bank_branch"), QStringLiteral("支店名"), {}, value("bank_branch"));
    body += input_html(QStringLiteral("account_type"), QStringLiteral("口座種別"), {}, value("account_type"),
                       QStringLiteral("普通 / 当座"));
    body +=
        input_html(QStringLiteral("account_number"), QStringLiteral("口座番号"), {}, value("account_number"));
    body +=
        input_html(QStringLiteral("account_holder"), QStringLiteral("口座名義"), {}, value("account_holder"));
    body += QStringLiteral("</section>\n");

    body += section_start(QStringLiteral("sec-seal"),
                          QStringLiteral("印鑑画像（背景透過のPNG推奨・選択すると即保存されます）"));
    body += seal_preview_html(value("seal_image_path"));
    body += QStringLiteral("<div class=\"buttons\">");
    body += button_html(QStringLiteral("pick-seal"), QStringLiteral("settings-pick-seal"),
                        QStringLiteral("画像を選択"));
    body += button_html(QStringLiteral("clear-seal"), QStringLiteral("settings-clear-seal"),
                        QStringLiteral("削除"), QStringLiteral("danger"));
    body += QStringLiteral("</div>\n</section>\n");

    const QString backup_dir = value("backup_dir");
    body += section_start(QStringLiteral("sec-backup"),
                          QStringLiteral("バックアップの保存先（選択すると即保存されます）"));
    body += QStringLiteral("<div class=\"folder-box\" id=\"backup-dir\">%1</div>\n")
                .arg(esc(backup_dir.isEmpty()
                             ? QStringLiteral("既定のフォルダを使用（%1）").arg(config::backup_dir())
                             : backup_dir));
    body += QStringLiteral("<div class=\"buttons\">");
    body += button_html(QStringLiteral("pick-backup-dir"), QStringLiteral("settings-pick-backup-dir"),
                        QStringLiteral("フォルダを選択"));
    body += button_html(QStringLiteral("detect-dropbox"), QStringLiteral("settings-detect-dropbox"),
                        QStringLiteral("Dropboxフォルダを自動検出"));
    body += button_html(QStringLiteral("reset-backup-dir"), QStringLiteral("settings-reset-backup-dir"),
                        QStringLiteral("既定に戻す"));
    body += QStringLiteral("</div>\n");
    body += hint_html(QStringLiteral(
        "「バックアップ」画面での保存や、アップデート前の自動バックアップの保存先になります。"
        "Dropbox等の同期フォルダを指定しておくと、バックアップが自動的にクラウドにも保存されます。"
        "「Dropboxフォルダを自動検出」は、このPCにインストール済みのDropboxを検出し、その中に専用フォルダを作"
        "成します。"));
    body += QStringLiteral("</section>\n");

    body += section_start(QStringLiteral("sec-reminder"), QStringLiteral("督促メールの定型文"));
    body += hint_html(QStringLiteral(
        "入金管理・請求書一覧の「督促メールを作成」で使う件名・本文です。次の差し込み項目を {} ごと書くと、"
        "メール作成時に置き換わります：{customer_name} 顧客名、{invoice_numbers} "
        "請求書番号（複数は「、」区切り）、"
        "{invoice_lines} 請求書ごとの明細行（番号・件名・請求額・残額・期限）、{amount_left} 残額合計、"
        "{due_dates} お支払期限、{bank_account} 振込先、{company_name} 自社名。"));
    body += editor_html(QStringLiteral("reminder_subject_template"), QStringLiteral("件名テンプレート"),
                        false, value("reminder_subject_template"), DEFAULT_REMINDER_SUBJECT_TEMPLATE);
    body += editor_html(QStringLiteral("reminder_body_template"), QStringLiteral("本文テンプレート"), true,
                        value("reminder_body_template"), DEFAULT_REMINDER_BODY_TEMPLATE);
    body += QStringLiteral("</section>\n");
    body += section_start(QStringLiteral("sec-archive"), QStringLiteral("電子取引の保存"));
    body += QStringLiteral("<p class=\"hint\">%1</p>\n")
                .arg(esc(archive_settings_explanation()).replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    body += QStringLiteral("<div class=\"buttons\">");
    body += button_html(QStringLiteral("archive-rules"), QStringLiteral("archive-rules"),
                        QStringLiteral("事務処理規程を作成"));
    body += QStringLiteral("<button type=\"button\" class=\"btn\" id=\"open-archive\" "
                           "onclick=\"send('open','archive')\">電子取引の保存を開く</button>");
    body += QStringLiteral("</div>\n</section>\n");

    body +=
        section_start(QStringLiteral("sec-accounting"), QStringLiteral("会計ソフト連携（会計CSVの名称）"));
    body += QStringLiteral("<div class=\"buttons\">");
    body += button_html(QStringLiteral("accounting-names"), QStringLiteral("settings-accounting-names"),
                        QStringLiteral("勘定科目・税区分・経理方式を設定…"));
    body += QStringLiteral("</div>\n");
    body += hint_html(QStringLiteral(
        "弥生会計・freee会計・マネーフォワード "
        "クラウド会計の公式インポート形式で使う勘定科目・補助科目・部門・"
        "税区分の名称と経理方式（税込／税抜）、会計期間の始まりの月（「今期」の期首）を設定します。"
        "会計ソフトに登録された名称と1文字でも違うと取り込めないため、お使いの会計ソフトの名称に合わせてくだ"
        "さい。"));
    body += QStringLiteral("</section>\n");

    body +=
        QStringLiteral("<div class=\"save-bar\"><button type=\"button\" class=\"btn primary\" id=\"saveBtn\" "
                       "onclick=\"saveSettings()\">保存</button></div>\n</div>\n");

    body += QStringLiteral("<nav class=\"side-nav\"><div class=\"nav-title\">このページの項目</div>\n");
    for (const NavEntry &entry : NAV) {
        const QString id = QString::fromUtf16(entry.id);
        body += QStringLiteral("<a href=\"#%1\" onclick=\"return jumpTo('%1')\">%2</a>\n")
                    .arg(id, esc(QString::fromUtf16(entry.text)));
    }
    body += QStringLiteral("</nav>\n</div>\n");

    QJsonObject labels;
    for (const auto &[key, label] : TEMPLATE_PLACEHOLDERS)
        labels.insert(key, label);
    const QJsonObject defaults{
        {QStringLiteral("email_subject_template"), template_editor_html(DEFAULT_EMAIL_SUBJECT_TEMPLATE)},
        {QStringLiteral("email_body_template"), template_editor_html(DEFAULT_EMAIL_BODY_TEMPLATE)},
        {QStringLiteral("fax_cover_subject_template"),
         template_editor_html(DEFAULT_FAX_COVER_SUBJECT_TEMPLATE)},
        {QStringLiteral("fax_cover_message_template"),
         template_editor_html(DEFAULT_FAX_COVER_MESSAGE_TEMPLATE)},
        {QStringLiteral("reminder_subject_template"),
         template_editor_html(DEFAULT_REMINDER_SUBJECT_TEMPLATE)},
        {QStringLiteral("reminder_body_template"), template_editor_html(DEFAULT_REMINDER_BODY_TEMPLATE)},
    };
    QString script = QStringLiteral("var PLACEHOLDER_LABELS = %1;\nvar DEFAULT_HTML = %2;\n")
                         .arg(script_json(labels), script_json(defaults));
    script += page_resource(QStringLiteral("settings_page.js"));

    ScreenPage page;
    page.title = QStringLiteral("基本設定");
    page.theme = theme;
    page.style = page_resource(QStringLiteral("settings_page.css"));
    page.body = body;
    page.script = script;
    return render_screen_page(page);
}

QString render_settings_page_html()
{
    return render_settings_page_html(get_settings());
}

} // namespace orvane
