// Host names of addresses: splitting, Punycode, display, and the look-alike check.
#include "text/url_safety.h"

#include <QtTest/QtTest>

using namespace orvane;

namespace {

const QString CYRILLIC = QStringLiteral("英字によく似たキリル文字が含まれています");
const QString GREEK = QStringLiteral("英字によく似たギリシャ文字が含まれています");
const QString LATIN = QStringLiteral("英字によく似たラテン文字（記号付きなど）が含まれています");
const QString BROKEN = QStringLiteral("国際化ドメイン（xn--）の形が壊れています");

QString invisible(const char *code)
{
    return QStringLiteral("見えない文字・表示の向きを変える文字（U+%1）が含まれています")
        .arg(QLatin1String(code));
}

QString joined(const QStringList &reasons)
{
    return reasons.join(u'、');
}

QString u16(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

// RFC 3492 encoding of a label's characters, for making test labels.
QString punycode_encode(const QString &input)
{
    constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
    const QList<uint> cps = input.toUcs4();
    QString out;
    for (uint c : cps)
        if (c < 0x80)
            out += QChar(c);
    const qsizetype basic = out.size();
    std::uint32_t h = std::uint32_t(basic), n = 0x80, delta = 0, bias = 72;
    if (basic > 0)
        out += u'-';
    const auto digit = [](std::uint32_t d) { return QChar(char16_t(d < 26 ? u'a' + d : u'0' + (d - 26))); };
    const auto adapt = [&](std::uint32_t d, std::uint32_t points, bool first) {
        d = first ? d / damp : d / 2;
        d += d / points;
        std::uint32_t k = 0;
        while (d > ((base - tmin) * tmax) / 2) {
            d /= base - tmin;
            k += base;
        }
        return k + (base - tmin + 1) * d / (d + skew);
    };
    while (h < std::uint32_t(cps.size())) {
        std::uint32_t m = 0xFFFFFFFF;
        for (uint c : cps)
            if (c >= n && c < m)
                m = c;
        delta += (m - n) * (h + 1);
        n = m;
        for (uint c : cps) {
            if (c < n)
                ++delta;
            if (c == n) {
                std::uint32_t q = delta;
                for (std::uint32_t k = base;; k += base) {
                    const std::uint32_t t = k <= bias ? tmin : (k >= bias + tmax ? tmax : k - bias);
                    if (q < t)
                        break;
                    out += digit(t + (q - t) % (base - t));
                    q = (q - t) / (base - t);
                }
                out += digit(q);
                bias = adapt(delta, h + 1, h == std::uint32_t(basic));
                delta = 0;
                ++h;
            }
        }
        ++delta;
        ++n;
    }
    return out;
}

} // namespace

class TestUrlSafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void punycode_decode_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("decoded");
        // Sample strings of RFC 3492, section 7.1.
        QTest::newRow("japanese") << QStringLiteral("3B-ww4c5e180e575a65lsy2b") << true
                                  << QStringLiteral("3年B組金八先生");
        QTest::newRow("chinese") << QStringLiteral("ihqwcrb4cv8a8dqg056pqjye") << true
                                 << QStringLiteral("他们为什么不说中文");
        QTest::newRow("russian") << QStringLiteral("b1abfaaepdrnnbgefbadotcwatmq2g4l") << true
                                 << QStringLiteral("почемужеонинеговорятпорусски");
        QTest::newRow("only basic") << QStringLiteral("-> $1.00 <--") << true
                                    << QStringLiteral("-> $1.00 <-");
        QTest::newRow("upper-case digits") << QStringLiteral("BCHER-KVA") << true << QStringLiteral("BüCHER");
        QTest::newRow("empty") << QString() << true << QString();
        QTest::newRow("bad digit") << QStringLiteral("abc!") << false << QString();
        QTest::newRow("ends inside a number") << QStringLiteral("b") << false << QString();
        QTest::newRow("non-ascii") << QStringLiteral("bücher-kva") << false << QString();
        QTest::newRow("overflow") << QStringLiteral("zzzzzzzzzzzzzzzzzzzzzzzz") << false << QString();
        QTest::newRow("past U+10FFFF") << QStringLiteral("99999999") << false << QString();
        QTest::newRow("surrogate") << QStringLiteral("ib9b") << false << QString();
    }
    void punycode_decode()
    {
        QFETCH(QString, encoded);
        QFETCH(bool, ok);
        QFETCH(QString, decoded);
        const std::optional<QString> result = orvane::punycode_decode(encoded);
        QCOMPARE(result.has_value(), ok);
        if (ok)
            QCOMPARE(*result, decoded);
    }

    void check_url_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason"); // empty: not suspicious

        QTest::newRow("real shop") << QStringLiteral("https://www.amazon.co.jp/dp/B0123?ref=x") << QString();
        // аmazon.co.jp with a Cyrillic а (U+0430) in place of the first a.
        QTest::newRow("look-alike, punycode")
            << QStringLiteral("https://xn--mazon-3ve.co.jp/gp/cart") << CYRILLIC;
        QTest::newRow("look-alike, upper case")
            << QStringLiteral("HTTPS://WWW.XN--MAZON-3VE.CO.JP/") << CYRILLIC;
        QTest::newRow("look-alike, as typed") << QStringLiteral("http://www.аmazon.co.jp/") << CYRILLIC;
        QTest::newRow("look-alike with port")
            << QStringLiteral("https://xn--rkuten-3nf.co.jp:8443/") << CYRILLIC;
        QTest::newRow("all cyrillic") << QStringLiteral("https://xn--80ak6aa92e.com/") << CYRILLIC;
        QTest::newRow("all greek") << QStringLiteral("https://αβγ.gr/") << GREEK;
        QTest::newRow("japanese punycode") << QStringLiteral("https://xn--wgv71a119e.jp/") << QString();
        QTest::newRow("katakana punycode")
            << QStringLiteral("https://www.xn--eckwd4c7cu47r2wf.jp/") << QString();
        QTest::newRow("japanese as typed") << QStringLiteral("https://例え.テスト/") << QString();
        QTest::newRow("full-width latin") << QStringLiteral("https://ａｍａｚｏｎ.com/") << QString();
        QTest::newRow("greek and cyrillic, cyrillic first")
            << QStringLiteral("https://xn--c-ylb10b.com/") << joined({CYRILLIC, GREEK});
        QTest::newRow("latin with diacritics") << QStringLiteral("https://xn--bcher-kva.de/") << LATIN;
        QTest::newRow("zero-width space")
            << QStringLiteral("https://amazon\u200B.co.jp/") << invisible("200B");
        QTest::newRow("zero-width space, punycode")
            << QStringLiteral("https://xn--amazon-gf0c.co.jp/") << invisible("200B");
        QTest::newRow("zero-width space, escaped")
            << QStringLiteral("https://amazon%E2%80%8B.co.jp/") << invisible("200B");
        QTest::newRow("soft hyphen, four digits")
            << QStringLiteral("https://ama\u00ADzon.co.jp/") << invisible("00AD");
        QTest::newRow("right-to-left override")
            << QStringLiteral("https://gpj\u202E.evil.com/") << invisible("202E");
        // U+FEFF at the start of a label, which text conversions like to drop as a byte-order mark.
        QTest::newRow("byte-order mark") << QStringLiteral("https://\uFEFF日本.jp/") << invisible("FEFF");
        QTest::newRow("byte-order mark, escaped")
            << QStringLiteral("https://%EF%BB%BF日本.jp/") << invisible("FEFF");
        QTest::newRow("byte-order mark, punycode")
            << QStringLiteral("https://xn--wgv71ao544a.jp/") << invisible("FEFF");
        QTest::newRow("arabic letter mark") << QStringLiteral("https://a\u061Cb.com/") << invisible("061C");
        QTest::newRow("broken punycode") << QStringLiteral("https://xn--abc!.com/") << BROKEN;
        QTest::newRow("punycode without data") << QStringLiteral("https://xn--.com/") << BROKEN;
        QTest::newRow("punycode of plain ascii") << QStringLiteral("https://xn--amazon-.co.jp/") << BROKEN;
        QTest::newRow("punycode too long")
            << QStringLiteral("https://xn--%1.com/").arg(QString(60, u'a')) << BROKEN;
        // Per label: invisible characters as met, then the scripts of the label.
        QTest::newRow("order of reasons")
            << QStringLiteral("https://αb.а\u200Bc.com/") << joined({GREEK, invisible("200B"), CYRILLIC});
        QTest::newRow("same reason once") << QStringLiteral("https://а.ѕhop.аpple.com/") << CYRILLIC;
        QTest::newRow("five reasons, first three") << QStringLiteral("https://xn--.a\u200B.b\u202E.аб.ü.com/")
                                                   << joined({BROKEN, invisible("200B"), invisible("202E")});
        // Only the host counts.
        QTest::newRow("path, query, fragment")
            << QStringLiteral("https://example.com/аpple?q=\u200B#α") << QString();
        QTest::newRow("user information") << QStringLiteral("https://аpple.com@example.com/") << QString();
        QTest::newRow("backslash ends the host")
            << QStringLiteral("https://аpple.com\\@example.com/") << CYRILLIC;
        QTest::newRow("backslash then user info")
            << QStringLiteral("https://example.com\\@аpple.com/") << QString();
        // Addresses that are not web pages are never examined.
        QTest::newRow("file") << QStringLiteral("file:///home/аpple.html") << QString();
        QTest::newRow("file with host") << QStringLiteral("file://аpple/share") << QString();
        QTest::newRow("about") << QStringLiteral("about:blank") << QString();
        QTest::newRow("data") << QStringLiteral("data:text/html,<a href=https://аpple.com>") << QString();
        QTest::newRow("blob") << QStringLiteral("blob:https://аpple.com/1f2e") << QString();
        QTest::newRow("ftp") << QStringLiteral("ftp://аpple.com/") << QString();
        QTest::newRow("javascript") << QStringLiteral("javascript:location='https://аpple.com'") << QString();
        QTest::newRow("no scheme") << QStringLiteral("аpple.com") << QString();
        QTest::newRow("ipv6") << QStringLiteral("http://[2001:db8::1]:8080/") << QString();
    }
    void check_url()
    {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        const std::optional<QString> result = orvane::check_url(url);
        QCOMPARE(result.value_or(QString()), reason);
        QCOMPARE(result.has_value(), !reason.isEmpty());
    }

    // The browser hands over QUrl values. QUrl refuses some broken Punycode labels outright and
    // keeps the refused text only in its error message, which the check reads.
    void check_url_of_refused_qurl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason");
        QTest::newRow("punycode without data") << QStringLiteral("http://xn--.com/") << BROKEN;
        QTest::newRow("punycode of plain ascii, upper case")
            << QStringLiteral("http://XN--abc-.com/") << BROKEN;
        QTest::newRow("refused with a quote in the path")
            << QStringLiteral("http://xn--.com/say\"hi\"") << BROKEN;
        QTest::newRow("readable punycode") << QStringLiteral("https://xn--mazon-3ve.co.jp/") << CYRILLIC;
    }
    void check_url_of_refused_qurl()
    {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        const QUrl parsed(url);
        QCOMPARE(orvane::check_url(parsed).value_or(QString()), reason);
        if (!parsed.isValid())
            QCOMPARE(orvane::address_text(parsed), url);
    }

    // The browser hands over QUrl values, whose hosts are already in their Punycode form.
    void check_url_of_qurl()
    {
        QCOMPARE(orvane::check_url(QUrl(QStringLiteral("https://аmazon.co.jp/cart"))).value_or(QString()),
                 CYRILLIC);
        QVERIFY(!orvane::check_url(QUrl(QStringLiteral("https://日本語.jp/"))));
        QVERIFY(!orvane::check_url(QUrl()));
        QCOMPARE(orvane::address_text(QUrl()), QString());
        QCOMPARE(orvane::host_of(QUrl(QStringLiteral("https://日本語.jp/"))),
                 QStringLiteral("xn--wgv71a119e.jp"));
        QCOMPARE(orvane::display_host(QUrl(QStringLiteral("https://аmazon.co.jp/"))),
                 QStringLiteral("аmazon.co.jp"));
    }

    // QUrl rewrites malformed Punycode labels it reads leniently and drops characters of labels it
    // decodes; with the text the address was given as, no reason and no host is lost. Over a
    // generated set of malformed labels, the count of addresses whose QUrl form loses a reason or
    // its host is logged for the QUrl form alone and with the text.
    void qurl_rewrites_of_malformed_labels()
    {
        QRandomGenerator random(23);
        const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789-");
        QStringList labels;
        while (labels.size() < 1500) {
            QString label = QStringLiteral("xn--");
            const int length = 1 + int(random.bounded(16));
            for (int i = 0; i < length; ++i)
                label += alphabet[int(random.bounded(alphabet.size()))];
            labels << label;
        }
        // Well-formed Punycode of a known name behind an invisible or ignorable character.
        const QList<char32_t> hidden = {0xFEFF, 0x200B, 0x200C, 0x200D, 0x00AD, 0x2060, 0x034F, 0x180E};
        const QStringList names = {QStringLiteral("amazon"),    QStringLiteral("rakuten"),
                                   QStringLiteral("yodobashi"), QStringLiteral("apple"),
                                   QStringLiteral("google"),    QStringLiteral("paypal")};
        while (labels.size() < 2002) {
            const char32_t cp = hidden[int(random.bounded(hidden.size()))];
            QString name = names[int(random.bounded(names.size()))];
            const int at = int(random.bounded(name.size() + 1));
            name.insert(at, QString::fromUcs4(&cp, 1));
            labels << QStringLiteral("xn--") + punycode_encode(name);
        }
        int reasons_lost_before = 0, reasons_lost_after = 0, hosts_lost_before = 0, hosts_lost_after = 0;
        QStringList still_lost;
        for (const QString &label : labels) {
            const QString text = QStringLiteral("https://") + label + QStringLiteral(".jp/");
            const QUrl url(text);
            const QStringList wanted =
                orvane::check_url(text).value_or(QString()).split(u'、', Qt::SkipEmptyParts);
            const auto loses = [&](const std::optional<QString> &got) {
                const QStringList have = got.value_or(QString()).split(u'、', Qt::SkipEmptyParts);
                return std::any_of(wanted.begin(), wanted.end(),
                                   [&](const QString &r) { return !have.contains(r); });
            };
            reasons_lost_before += loses(orvane::check_url(url));
            if (loses(orvane::check_url(url, text))) {
                ++reasons_lost_after;
                still_lost << text;
            }
            const bool has_host = !orvane::host_of(text).isEmpty();
            hosts_lost_before += has_host && url.host(QUrl::FullyEncoded).isEmpty();
            hosts_lost_after += has_host && orvane::host_of(url).isEmpty();
        }
        qInfo("malformed labels: %lld; reasons lost by the QUrl form %d, with the text %d; hosts lost "
              "by QUrl %d, by host_of %d",
              static_cast<long long>(labels.size()), reasons_lost_before, reasons_lost_after,
              hosts_lost_before, hosts_lost_after);
        QVERIFY(reasons_lost_before > 0); // the set does reach QUrl's rewriting
        QVERIFY2(reasons_lost_after == 0, qPrintable(still_lost.mid(0, 5).join(u' ')));
        QCOMPARE(hosts_lost_after, 0);
        // The two known cases.
        const QString bom = QStringLiteral("https://xn--amazon-hk68a.jp/");
        QVERIFY(!orvane::check_url(bom)->isEmpty());
        QVERIFY(orvane::check_url(QUrl(bom), bom)->contains(*orvane::check_url(bom)));
        QCOMPARE(orvane::host_of(QUrl(bom)), QStringLiteral("amazon.jp")); // what QUrl keeps of it
        QVERIFY(orvane::check_url(QUrl(QStringLiteral("https://xn--jqevtavetwt4ul.com/")),
                                  QStringLiteral("https://xn--jqevtavetwt4ul.com/"))
                    .value_or(QString())
                    .contains(BROKEN));
        // Plain addresses stay quiet with their text.
        for (const QString &plain :
             {QStringLiteral("https://WWW.Example.COM/"), QStringLiteral("https://日本語.jp/"),
              QStringLiteral("https://xn--wgv71a119e.jp/"), QStringLiteral("http://127.0.0.1:8080/")})
            QVERIFY2(!orvane::check_url(QUrl(plain), plain), qPrintable(plain));
    }

    void host_of_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("display");
        QTest::newRow("lower case") << QStringLiteral("https://WWW.Example.COM:8080/x")
                                    << QStringLiteral("www.example.com") << QStringLiteral("www.example.com");
        QTest::newRow("user information") << QStringLiteral("http://user:p@ss@Shop.JP/")
                                          << QStringLiteral("shop.jp") << QStringLiteral("shop.jp");
        QTest::newRow("punycode") << QStringLiteral("https://XN--MAZON-3VE.co.jp/")
                                  << QStringLiteral("xn--mazon-3ve.co.jp") << QStringLiteral("аmazon.co.jp");
        QTest::newRow("japanese") << QStringLiteral("https://www.xn--wgv71a119e.jp")
                                  << QStringLiteral("www.xn--wgv71a119e.jp")
                                  << QStringLiteral("www.日本語.jp");
        QTest::newRow("broken label shown as written")
            << QStringLiteral("https://xn--abc!.xn--bcher-kva.de")
            << QStringLiteral("xn--abc!.xn--bcher-kva.de") << QStringLiteral("xn--abc!.bücher.de");
        QTest::newRow("ipv6") << QStringLiteral("http://[::1]:80/") << QStringLiteral("::1")
                              << QStringLiteral("::1");
        QTest::newRow("surrounding blanks")
            << QStringLiteral("  https://a.jp/ \n") << QStringLiteral("a.jp") << QStringLiteral("a.jp");
        QTest::newRow("not an address") << QStringLiteral("not an address") << QString() << QString();
        QTest::newRow("mailto") << QStringLiteral("mailto:shop@example.com") << QString() << QString();
        QTest::newRow("no host") << QStringLiteral("https:///") << QString() << QString();
        QTest::newRow("port not a number")
            << QStringLiteral("http://example.com:8o/") << QString() << QString();
        QTest::newRow("port too large")
            << QStringLiteral("http://example.com:65536/") << QString() << QString();
        QTest::newRow("blank in host") << QStringLiteral("http://exa mple.com/") << QString() << QString();
        QTest::newRow("unclosed bracket") << QStringLiteral("http://[::1/") << QString() << QString();
    }
    void host_of()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QString, display);
        QCOMPARE(orvane::host_of(url), host);
        QCOMPARE(display_host(url), display);
    }

    // Whatever arrives, the three functions return, and what they return agrees.
    void bad_input_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("reason");
        const QString long_ascii = QString(100000, u'a');
        const QString long_cyrillic = QString(99990, u'а');
        QString many_labels;
        for (int i = 0; i < 20000; ++i)
            many_labels += QStringLiteral("xn--b.");
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("blanks only") << QStringLiteral(" \t\n ") << QString() << QString();
        QTest::newRow("scheme only") << QStringLiteral("https:") << QString() << QString();
        QTest::newRow("100000 characters of ascii")
            << QStringLiteral("https://") + long_ascii << long_ascii << QString();
        QTest::newRow("100000 characters, cyrillic")
            << QStringLiteral("https://") + long_cyrillic + QStringLiteral(".com")
            << long_cyrillic + QStringLiteral(".com") << CYRILLIC;
        QTest::newRow("20000 broken labels")
            << QStringLiteral("https://") + many_labels + QStringLiteral("com")
            << many_labels + QStringLiteral("com") << BROKEN;
        QTest::newRow("100000 character punycode label")
            << QStringLiteral("https://xn--") + long_ascii << QStringLiteral("xn--") + long_ascii << BROKEN;
        QTest::newRow("100000 character path")
            << QStringLiteral("https://a.jp/") + long_cyrillic << QStringLiteral("a.jp") << QString();
        QTest::newRow("control character in host")
            << QStringLiteral("https://ama\x01zon.co.jp/") << QString() << QString();
        QTest::newRow("nul in host") << QStringLiteral("https://ama") + QChar(0) + QStringLiteral("zon.jp/")
                                     << QString() << QString();
        QTest::newRow("escaped control in host")
            << QStringLiteral("https://ama%01zon.jp/") << QString() << QString();
        QTest::newRow("delete character")
            << QStringLiteral("https://ama\x7Fzon.jp/") << QString() << QString();
        QTest::newRow("c1 control") << QStringLiteral("https://ama\u0085zon.jp/")
                                    << QStringLiteral("ama\u0085zon.jp") << QString();
        QTest::newRow("lone high surrogate")
            << QStringLiteral("https://a") + u16({0xD800}) + QStringLiteral(".jp/")
            << QStringLiteral("a") + u16({0xD800}) + QStringLiteral(".jp") << QString();
        QTest::newRow("lone low surrogate in cyrillic host")
            << QStringLiteral("https://а") + u16({0xDC00}) + QStringLiteral(".jp/")
            << QStringLiteral("а") + u16({0xDC00}) + QStringLiteral(".jp") << CYRILLIC;
        QTest::newRow("invalid escape") << QStringLiteral("https://a%ZZb.jp/") << QString() << QString();
        QTest::newRow("escaped invalid utf-8")
            << QStringLiteral("https://a%FFb.jp/") << QStringLiteral("a\uFFFDb.jp") << QString();
        QTest::newRow("broken punycode") << QStringLiteral("https://xn--zzzzzzzzzzzzzzzzzzzzzzzzzz.jp/")
                                         << QStringLiteral("xn--zzzzzzzzzzzzzzzzzzzzzzzzzz.jp") << BROKEN;
        QTest::newRow("only dots") << QStringLiteral("https://.../") << QStringLiteral("...") << QString();
        QTest::newRow("user information, no host")
            << QStringLiteral("https://user@/") << QString() << QString();
        QTest::newRow("no host, port only") << QStringLiteral("https://:443/") << QString() << QString();
    }
    void bad_input()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QString, reason);
        QCOMPARE(orvane::host_of(url), host);
        QCOMPARE(orvane::check_url(url).value_or(QString()), reason);
        const QString shown = display_host(url);
        QCOMPARE(shown.isEmpty(), host.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUrlSafety)
#include "tst_url_safety.moc"
