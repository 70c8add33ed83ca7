// The settings page: stored values shown escaped, the choices and the seal preview, the template
// editors' chip form, and the page's own script run against a small document model: what the save
// button sends and how the chip buttons, Enter, paste and the reset links change the editors.
#include "config/config.h"
#include "db/database.h"
#include "db/masters.h"
#include "screens/settings_page.h"
#include "screens/web_theme.h"
#include "testutil.h"

#include <QFile>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

const QString EVIL = QStringLiteral("山田商店</script><script>alert(1)</script>\"'&");

QString html_unescape(QString s)
{
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

// A tiny document: element nodes with children, attributes and listeners, text nodes, fragments,
// and a parser for the editors' own markup (chips, line breaks, escaped text). There is no
// selection, so insertions land at an editor's end.
const char DOCUMENT_MODEL[] = R"JS(
var messages = [];
var console = { log: function (m) { messages.push(m); } };
function Node(type, name) {
  this.nodeType = type; this.nodeName = name; this.childNodes = []; this.parentNode = null;
  this.attrs = {}; this.listeners = {}; this.nodeValue = null;
}
Node.prototype.getAttribute = function (n) { return this.attrs.hasOwnProperty(n) ? this.attrs[n] : null; };
Node.prototype.setAttribute = function (n, v) { this.attrs[n] = String(v); };
Node.prototype.removeChild = function (c) {
  this.childNodes.splice(this.childNodes.indexOf(c), 1); c.parentNode = null; return c;
};
Node.prototype.appendChild = function (c) {
  if (c.nodeType === 11) {
    var kids = c.childNodes.slice();
    c.childNodes = [];
    for (var i = 0; i < kids.length; i++) { kids[i].parentNode = null; this.appendChild(kids[i]); }
    return c;
  }
  if (c.parentNode) c.parentNode.removeChild(c);
  c.parentNode = this; this.childNodes.push(c); return c;
};
Object.defineProperty(Node.prototype, "nextSibling", { get: function () {
  if (!this.parentNode) return null;
  var s = this.parentNode.childNodes, i = s.indexOf(this);
  return i + 1 < s.length ? s[i + 1] : null;
} });
Node.prototype.contains = function (n) { while (n) { if (n === this) return true; n = n.parentNode; } return false; };
Node.prototype.addEventListener = function (t, f) { this.listeners[t] = f; };
Node.prototype.focus = function () { if (this.listeners.focus) this.listeners.focus({}); };
Object.defineProperty(Node.prototype, "innerHTML", { set: function (html) {
  while (this.childNodes.length) this.removeChild(this.childNodes[0]);
  var re = /<span[^>]*data-key="([^"]*)"[^>]*>[^<]*<\/span>|<br>|([^<]+)/g, m;
  while ((m = re.exec(html)) !== null) {
    if (m[1] !== undefined) { var chip = new Node(1, "SPAN"); chip.setAttribute("data-key", m[1]); this.appendChild(chip); }
    else if (m[2] !== undefined) this.appendChild(document.createTextNode(unescapeHtml(m[2])));
    else this.appendChild(new Node(1, "BR"));
  }
} });
function unescapeHtml(s) {
  return s.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");
}
function Range() { this.startContainer = null; this.endContainer = null; }
Range.prototype.setStartAfter = function (n) { this.startContainer = this.endContainer = n.parentNode; };
Range.prototype.collapse = function () {};
Range.prototype.cloneRange = function () { return this; };
var elements = {};
var document = {
  getElementById: function (id) { return elements.hasOwnProperty(id) ? elements[id] : null; },
  addEventListener: function () {},
  createElement: function (n) { return new Node(1, n.toUpperCase()); },
  createTextNode: function (t) { var n = new Node(3, "#text"); n.nodeValue = String(t); return n; },
  createDocumentFragment: function () { return new Node(11, "#document-fragment"); },
  createRange: function () { return new Range(); }
};
var window = { getSelection: function () {
  return { rangeCount: 0, removeAllRanges: function () {}, addRange: function () {} };
} };
function editor(id, html) { var e = new Node(1, "DIV"); e.setAttribute("data-template", id.substring(2)); e.innerHTML = html; elements[id] = e; }
function input(id, value) { elements[id] = { value: value }; }
function sent() { return messages; }
function keydown(id, key) {
  var ev = { key: key, isComposing: false, prevented: false, preventDefault: function () { this.prevented = true; } };
  elements[id].listeners.keydown(ev);
  return ev.prevented;
}
function paste(id, text) {
  var ev = { prevented: false, preventDefault: function () { this.prevented = true; },
             clipboardData: { getData: function (type) { return type === "text/plain" ? text : "<b>rich</b>"; } } };
  elements[id].listeners.paste(ev);
  return ev.prevented;
}
)JS";

class PageRun
{
public:
    explicit PageRun(const QString &html)
    {
        m_engine.evaluate(QString::fromUtf8(DOCUMENT_MODEL));
        static const QRegularExpression input_tag(
            QStringLiteral("<input\\b[^>]*\\bid=\"([^\"]*)\"[^>]*\\bvalue=\"([^\"]*)\""));
        for (auto it = input_tag.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            call(QStringLiteral("input"), {m.captured(1), html_unescape(m.captured(2))});
        }
        static const QRegularExpression select_tag(QStringLiteral("<select id=\"([^\"]*)\">(.*?)</select>"));
        static const QRegularExpression option(QStringLiteral("<option value=\"([^\"]*)\"( selected)?>"));
        for (auto it = select_tag.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            QString value;
            for (auto o = option.globalMatch(m.captured(2)); o.hasNext();) {
                const auto om = o.next();
                if (value.isEmpty() || !om.captured(2).isEmpty())
                    value = html_unescape(om.captured(1));
                if (!om.captured(2).isEmpty())
                    break;
            }
            call(QStringLiteral("input"), {m.captured(1), value});
        }
        static const QRegularExpression editor_tag(
            QStringLiteral("<div class=\"tpl-editor[^\"]*\" id=\"([^\"]*)\"[^>]*>(.*?)</div><button"));
        for (auto it = editor_tag.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            call(QStringLiteral("editor"), {m.captured(1), m.captured(2)});
        }
        static const QRegularExpression script(QStringLiteral("<script>(.*?)</script>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        const QJSValue result = m_engine.evaluate(script.match(html).captured(1));
        if (result.isError())
            m_error = result.toString();
    }

    QString error() const { return m_error; }
    QJSValue eval(const QString &code)
    {
        const QJSValue result = m_engine.evaluate(code);
        if (result.isError())
            m_error = result.toString();
        return result;
    }
    QJSValue call(const QString &function, const QJSValueList &args)
    {
        const QJSValue result = m_engine.globalObject().property(function).call(args);
        if (result.isError())
            m_error = result.toString();
        return result;
    }
    // What the page would save: the form sent by the save button.
    QJsonObject saved_form()
    {
        eval(QStringLiteral("messages = []; saveSettings();"));
        const QStringList sent = eval(QStringLiteral("messages")).toVariant().toStringList();
        const QString prefix = QStringLiteral("velorande:settings-save:");
        if (sent.size() != 1 || !sent[0].startsWith(prefix))
            return {};
        return QJsonDocument::fromJson(sent[0].mid(prefix.size()).toUtf8()).object();
    }

private:
    QJSEngine m_engine;
    QString m_error;
};

Settings full_settings()
{
    Settings s;
    for (const QString &key : SETTINGS_FIELDS)
        s.insert(key, QString());
    s.insert(QStringLiteral("theme"), QStringLiteral("white"));
    s.insert(QStringLiteral("font_scale"), QStringLiteral("115"));
    s.insert(QStringLiteral("default_margin_rate"), QStringLiteral("15.0"));
    s.insert(QStringLiteral("company_name"), EVIL);
    s.insert(QStringLiteral("bank_name"), QStringLiteral("みずほ銀行"));
    s.insert(QStringLiteral("email_subject_template"), QStringLiteral("{document_type}送付 {foo} <b>&</b>"));
    s.insert(QStringLiteral("email_body_template"),
             QStringLiteral("{customer_name} 様\n\n合計 {total}\n以上"));
    s.insert(QStringLiteral("fax_cover_subject_template"), QStringLiteral("FAX {quote_number}"));
    s.insert(QStringLiteral("fax_cover_message_template"), QStringLiteral("一行目\n二行目"));
    return s;
}

QString chip(const QString &key, const QString &label)
{
    return QStringLiteral("<span class=\"chip\" contenteditable=\"false\" data-key=\"%1\">%2</span>")
        .arg(key, label);
}

} // namespace

class TestSettingsPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;

private Q_SLOTS:
    void init() { m_sandbox = std::make_unique<test::Sandbox>(); }
    void cleanup() { m_sandbox.reset(); }

    void stored_values_are_shown_escaped()
    {
        const QString html = render_settings_page_html(full_settings());
        QVERIFY(!html.contains(QStringLiteral("<script>alert(1)")));
        QVERIFY(html.contains(QStringLiteral("value=\"") + EVIL.toHtmlEscaped() + QLatin1Char('"')));
        QVERIFY(html.contains(QStringLiteral("id=\"f-default_margin_rate\" value=\"15.0\"")));
        QVERIFY(html.contains(QStringLiteral("<option value=\"white\" selected>ライト（生成り）</option>")));
        QVERIFY(html.contains(QStringLiteral("<option value=\"115\" selected>大（115%）</option>")));
        QCOMPARE(html.count(QStringLiteral(" selected>")), 2);
        // The page itself is drawn in the stored theme and size.
        QVERIFY(html.contains(get_theme_style_block(QStringLiteral("white"), QStringLiteral("115"))));
        // The stored folder is shown instead of the default.
        Settings with_dir = full_settings();
        with_dir.insert(QStringLiteral("backup_dir"), QStringLiteral("D:/バックアップ&<共有>"));
        QVERIFY(render_settings_page_html(with_dir).contains(
            QStringLiteral(">D:/バックアップ&amp;&lt;共有&gt;</div>")));
    }

    void empty_settings_show_defaults()
    {
        const QString html = render_settings_page_html(Settings{});
        QVERIFY(html.contains(QStringLiteral("<option value=\"dark\" selected>")));
        QVERIFY(html.contains(QStringLiteral("<option value=\"100\" selected>")));
        QVERIFY(html.contains(get_theme_style_block(QStringLiteral("dark"), QStringLiteral("100"))));
        QVERIFY(html.contains(
            QStringLiteral("既定のフォルダを使用（%1）").arg(config::backup_dir().toHtmlEscaped())));
        QVERIFY(html.contains(QStringLiteral("<div class=\"seal-empty\" id=\"seal-preview\">未設定</div>")));
        for (const char *id : {"sec-display", "sec-margin", "sec-email", "sec-fax", "sec-company", "sec-bank",
                               "sec-seal", "sec-backup", "sec-archive", "sec-accounting"})
            QVERIFY2(html.contains(QStringLiteral("href=\"#%1\"").arg(QLatin1String(id))), id);
        // The accounting names open in their own dialog.
        QVERIFY(html.contains(QStringLiteral("send('settings-accounting-names','1')")));
    }

    // An empty template editor shows the text that the mail or cover will use in its place.
    void empty_editors_show_their_default_text()
    {
        const QString html = render_settings_page_html(Settings{});
        const QRegularExpression editor(QStringLiteral(
            "id=\"f-(\\w+)\" data-template=\"\\w+\" data-placeholder=\"([^\"]*)\" data-empty=\"(\\w+)\""));
        int editors = 0;
        for (const QRegularExpressionMatch &m : editor.globalMatch(html)) {
            ++editors;
            QVERIFY2(m.captured(2).startsWith(QStringLiteral("空欄のときは既定の文章を使います：")),
                     qPrintable(m.captured(1)));
            QCOMPARE(m.captured(3), QStringLiteral("true"));
        }
        QCOMPARE(editors, 6);
        // The default mail subject, its placeholders as their chip labels.
        QVERIFY(html.contains(QStringLiteral("〔顧客名〕")));
        QVERIFY(!html.contains(QStringLiteral("data-placeholder=\"空欄のときは既定の文章を使います：\n{")));
        QVERIFY(render_settings_page_html(full_settings()).contains(QStringLiteral("data-empty=\"false\"")));

        // The page keeps the mark up to date as the editor's content changes.
        PageRun run(html);
        run.eval(QStringLiteral("resetTemplate('email_body_template');"));
        QCOMPARE(run.eval(QStringLiteral("elements['f-email_body_template'].getAttribute('data-empty')"))
                     .toString(),
                 QStringLiteral("false"));
        run.eval(
            QStringLiteral("var e = elements['f-email_body_template']; e.innerHTML = ''; markEmpty(e);"));
        QCOMPARE(run.eval(QStringLiteral("elements['f-email_body_template'].getAttribute('data-empty')"))
                     .toString(),
                 QStringLiteral("true"));
        QCOMPARE(run.error(), QString());
    }

    void seal_preview_data()
    {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("media");
        QTest::newRow("upper-case JPG") << "seal.JPG" << true << "image/jpeg";
        QTest::newRow("jpeg") << "seal.jpeg" << true << "image/jpeg";
        QTest::newRow("png") << "seal.png" << true << "image/png";
        QTest::newRow("no extension") << "seal" << true << "image/png";
        QTest::newRow("other extension lower-cased") << "seal.GIF" << true << "image/gif";
        QTest::newRow("file gone") << "seal.png" << false << "";
    }
    void seal_preview()
    {
        QFETCH(QString, file_name);
        QFETCH(bool, exists);
        QFETCH(QString, media);
        const QString path = m_sandbox->path(file_name);
        const QByteArray bytes("\x89PNG\r\n\x1a\nseal bytes", 18);
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        Settings s;
        s.insert(QStringLiteral("seal_image_path"), path);
        const QString html = render_settings_page_html(s);
        if (exists) {
            QVERIFY(html.contains(QStringLiteral("src=\"data:%1;base64,%2\"")
                                      .arg(media, QString::fromLatin1(bytes.toBase64()))));
            QVERIFY(!html.contains(QStringLiteral("未設定")));
        } else {
            QVERIFY(html.contains(QStringLiteral("id=\"seal-preview\">未設定</div>")));
        }
    }

    void editor_markup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known placeholder")
            << "合計{total}円" << QStringLiteral("合計%1円").arg(chip("total", "合計金額"));
        QTest::newRow("unknown braces stay text") << "{foo}{total"
                                                  << "{foo}{total";
        QTest::newRow("escaped text, line breaks") << "<b>&\"\nx\r\ny"
                                                   << "&lt;b&gt;&amp;&quot;<br>x<br>y";
        QTest::newRow("adjacent chips")
            << "{customer_name}{document_type}"
            << chip("customer_name", "顧客名") + chip("document_type", "見積書／請求書");
    }
    void editor_markup()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(template_editor_html(text), expected);
    }

    void save_sends_every_field_with_templates_read_back()
    {
        const Settings stored = full_settings();
        PageRun run(render_settings_page_html(stored));
        QCOMPARE(run.error(), QString());
        const QJsonObject form = run.saved_form();
        const QStringList expected_keys = {
            QStringLiteral("theme"),
            QStringLiteral("font_scale"),
            QStringLiteral("default_margin_rate"),
            QStringLiteral("email_subject_template"),
            QStringLiteral("email_body_template"),
            QStringLiteral("fax_cover_subject_template"),
            QStringLiteral("fax_cover_message_template"),
            QStringLiteral("reminder_subject_template"),
            QStringLiteral("reminder_body_template"),
            QStringLiteral("company_name"),
            QStringLiteral("representative_name"),
            QStringLiteral("company_address"),
            QStringLiteral("company_phone"),
            QStringLiteral("company_email"),
            QStringLiteral("invoice_registration_number"),
            QStringLiteral("bank_name"),
            QStringLiteral("bank_branch"),
            QStringLiteral("account_type"),
            QStringLiteral("account_number"),
            QStringLiteral("account_holder"),
        };
        QStringList keys = form.keys();
        QStringList sorted_expected = expected_keys;
        keys.sort();
        sorted_expected.sort();
        QCOMPARE(keys, sorted_expected);
        for (const QString &key : expected_keys)
            QVERIFY2(form.value(key).isString(), qPrintable(key));
        // Every stored text comes back exactly, chips as their placeholders.
        for (const QString &key : expected_keys)
            QCOMPARE(form.value(key).toString(), stored.value(key));
    }

    void editing_the_templates()
    {
        PageRun run(render_settings_page_html(full_settings()));
        QCOMPARE(run.error(), QString());

        // Before any focus, the chip buttons insert into the subject editors.
        run.eval(
            QStringLiteral("insertPlaceholder('mail', 'total'); insertPlaceholder('fax', 'customer_name');"));
        // After the body was focused, the mail group inserts there.
        run.eval(QStringLiteral(
            "elements['f-email_body_template'].focus(); insertPlaceholder('mail', 'project_name');"
            "insertPlaceholder('mail', 'nonsense');"));
        // Enter: nothing in a one-line editor, a line break in a multi-line one; suppressed in both.
        QVERIFY(run.call(QStringLiteral("keydown"),
                         {QStringLiteral("f-email_subject_template"), QStringLiteral("Enter")})
                    .toBool());
        QVERIFY(run.call(QStringLiteral("keydown"),
                         {QStringLiteral("f-fax_cover_message_template"), QStringLiteral("Enter")})
                    .toBool());
        run.call(QStringLiteral("keydown"),
                 {QStringLiteral("f-fax_cover_message_template"), QStringLiteral("x")});
        // Paste: plain text only, line breaks kept even in a one-line editor.
        QVERIFY(run.call(QStringLiteral("paste"),
                         {QStringLiteral("f-fax_cover_subject_template"), QStringLiteral("上段\r\n下段")})
                    .toBool());
        QCOMPARE(run.error(), QString());

        const QJsonObject form = run.saved_form();
        QCOMPARE(form.value(QStringLiteral("email_subject_template")).toString(),
                 QStringLiteral("{document_type}送付 {foo} <b>&</b>{total}"));
        QCOMPARE(form.value(QStringLiteral("email_body_template")).toString(),
                 QStringLiteral("{customer_name} 様\n\n合計 {total}\n以上{project_name}"));
        QCOMPARE(form.value(QStringLiteral("fax_cover_subject_template")).toString(),
                 QStringLiteral("FAX {quote_number}{customer_name}上段\n下段"));
        // The trailing break is doubled so that it shows; save trims the ends again.
        QVERIFY(form.value(QStringLiteral("fax_cover_message_template"))
                    .toString()
                    .startsWith(QStringLiteral("一行目\n二行目\n")));

        // The reset links put back the default texts.
        run.eval(QStringLiteral(
            "resetTemplate('email_subject_template'); resetTemplate('email_body_template');"
            "resetTemplate('fax_cover_subject_template'); resetTemplate('fax_cover_message_template');"));
        const QJsonObject reset = run.saved_form();
        QCOMPARE(reset.value(QStringLiteral("email_subject_template")).toString(),
                 DEFAULT_EMAIL_SUBJECT_TEMPLATE);
        QCOMPARE(reset.value(QStringLiteral("email_body_template")).toString(), DEFAULT_EMAIL_BODY_TEMPLATE);
        QCOMPARE(reset.value(QStringLiteral("fax_cover_subject_template")).toString(),
                 DEFAULT_FAX_COVER_SUBJECT_TEMPLATE);
        QCOMPARE(reset.value(QStringLiteral("fax_cover_message_template")).toString(),
                 DEFAULT_FAX_COVER_MESSAGE_TEMPLATE);
    }

    void buttons_send_their_actions()
    {
        const QString html = render_settings_page_html(Settings{});
        for (const char *action : {"settings-pick-seal", "settings-clear-seal", "settings-pick-backup-dir",
                                   "settings-reset-backup-dir", "settings-detect-dropbox"}) {
            const QString pattern = QStringLiteral("onclick=\"send('%1','1')\"").arg(QLatin1String(action));
            QCOMPARE(html.count(pattern), 1);
        }
    }

    void stored_settings_are_read()
    {
        init_db();
        Settings s = full_settings();
        save_settings(s);
        const QString html = render_settings_page_html();
        QVERIFY(html.contains(QStringLiteral("value=\"みずほ銀行\"")));
        QVERIFY(html.contains(QStringLiteral("<option value=\"white\" selected>")));
    }
};

QTEST_GUILESS_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
