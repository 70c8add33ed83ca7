// Palettes, the application style sheet, the screens' theme block and frame, and the resizable
// list-table script.
#include "db/masters.h"
#include "screens/app_stylesheet.h"
#include "screens/design_tokens.h"
#include "screens/list_table.h"
#include "screens/page_resources.h"
#include "screens/web_theme.h"
#include "testutil.h"

#include <QDir>
#include <QImage>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

// The rules of a style sheet: selector → declarations (property → value). A selector list "A, B"
// gives one entry per selector.
using Rules = QMap<QString, QMap<QString, QString>>;

Rules parse_rules(const QString &qss)
{
    Rules rules;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = qss.indexOf(QLatin1Char('{'), pos);
        if (open < 0)
            break;
        const qsizetype close = qss.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break;
        QMap<QString, QString> decls;
        for (const QString &decl : qss.mid(open + 1, close - open - 1).split(QLatin1Char(';'))) {
            const qsizetype colon = decl.indexOf(QLatin1Char(':'));
            if (colon > 0)
                decls.insert(decl.left(colon).trimmed(), decl.mid(colon + 1).trimmed());
        }
        for (const QString &sel : qss.mid(pos, open - pos).split(QLatin1Char(',')))
            rules[sel.simplified()].insert(decls);
        pos = close + 1;
    }
    return rules;
}

bool is_colour(const QString &c)
{
    static const QRegularExpression re(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    return re.match(c).hasMatch();
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void palettes_are_complete()
    {
        QCOMPARE(THEMES.keys(),
                 QStringList({QStringLiteral("dark"), QStringLiteral("default"), QStringLiteral("white")}));
        const QString Palette::*members[] = {
            &Palette::bg,          &Palette::panel_bg,      &Palette::surface,       &Palette::surface_alt,
            &Palette::border,      &Palette::border_strong, &Palette::text,          &Palette::text_muted,
            &Palette::text_faint,  &Palette::accent,        &Palette::accent_hover,  &Palette::accent_pressed,
            &Palette::accent_text, &Palette::danger_text,   &Palette::danger_border, &Palette::hover_bg,
            &Palette::pressed_bg,  &Palette::hint_bg,       &Palette::hint_border,   &Palette::warn_bg,
            &Palette::warn_border, &Palette::warn_text,     &Palette::positive_text, &Palette::info_text,
            &Palette::own_text,    &Palette::manual_text};
        for (const Palette &p : THEMES) {
            for (const auto member : members)
                QVERIFY2(is_colour(p.*member), qPrintable(p.*member));
        }
        QCOMPARE(theme_palette(QStringLiteral("no-such-theme")), THEMES.value(QStringLiteral("dark")));
        QCOMPARE(theme_palette(QString()), THEMES.value(QStringLiteral("dark")));
    }

    // The white theme is derived from the shared light palette; it must come out as the colours
    // the product uses.
    void white_palette_is_derived_from_light()
    {
        const Palette expected{
            QStringLiteral("#F2EEE4"), QStringLiteral("#F6F1E6"), QStringLiteral("#FBF8F1"),
            QStringLiteral("#EFEADD"), QStringLiteral("#DED7C6"), QStringLiteral("#C4BBA6"),
            QStringLiteral("#2A2520"), QStringLiteral("#5C5344"), QStringLiteral("#6E6556"),
            QStringLiteral("#2563eb"), QStringLiteral("#1f54c7"), QStringLiteral("#1a47a9"),
            QStringLiteral("#1e51c0"), QStringLiteral("#A5443A"), QStringLiteral("#F5E3DE"),
            QStringLiteral("#ECE6D8"), QStringLiteral("#F1EBDD"), QStringLiteral("#ECEFF6"),
            QStringLiteral("#C6D3EA"), QStringLiteral("#F6EAD2"), QStringLiteral("#EFDCBB"),
            QStringLiteral("#856324"), QStringLiteral("#0f6e4c"), QStringLiteral("#1d4ed8"),
            QStringLiteral("#6d28d9"), QStringLiteral("#8a4b0b")};
        QCOMPARE(THEMES.value(QStringLiteral("white")), expected);
    }

    // Every text colour on every background it is written on, in every theme: WCAG AA for body
    // text (4.5 : 1). Primary buttons once wrote ACCENT_TEXT on ACCENT, 1.8 : 1 in the dark theme.
    void text_colour_pairs_are_readable()
    {
        QVERIFY(TEXT_COLOUR_PAIRS.size() > 20);
        for (auto it = THEMES.cbegin(); it != THEMES.cend(); ++it) {
            for (const TextColourPair &pair : TEXT_COLOUR_PAIRS) {
                const QString text = palette_colour(*it, QString::fromLatin1(pair.text));
                const QString background = palette_colour(*it, QString::fromLatin1(pair.background));
                QVERIFY2(is_colour(text) && is_colour(background), pair.text);
                const double ratio = contrast_ratio(text, background);
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 = %4 : 1")
                                                      .arg(it.key(), QLatin1String(pair.text),
                                                           QLatin1String(pair.background))
                                                      .arg(ratio, 0, 'f', 2)));
            }
        }
    }

    // Each rule of the screens' style sheets that sets both a text colour and a background: the
    // pair must be readable in every theme (the token pairs above say which pairs are meant; this
    // finds a rule that writes one of its own).
    void screen_rules_write_readable_pairs()
    {
        const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{([^}]*)\})"));
        const QRegularExpression background(
            QStringLiteral(R"((?:^|[;\s])background:\s*(var\(--[a-z-]+\)|#[0-9a-fA-F]{6}))"));
        const QRegularExpression colour(
            QStringLiteral(R"((?:^|[;\s])color:\s*(var\(--[a-z-]+\)|#[0-9a-fA-F]{6}))"));
        const auto resolve = [](const Palette &p, const QString &value) {
            if (value.startsWith(QLatin1Char('#')))
                return value;
            // var(--surface-alt) → SURFACE_ALT
            const QString key =
                value.mid(6, value.size() - 7).toUpper().replace(QLatin1Char('-'), QLatin1Char('_'));
            return palette_colour(p, key);
        };
        int checked = 0;
        const QDir pages(QStringLiteral(":/orvane/pages"));
        const QStringList sheets = pages.entryList({QStringLiteral("*.css")});
        QVERIFY(sheets.size() >= 5);
        for (const QString &sheet : sheets) {
            for (const QRegularExpressionMatch &m : rule.globalMatch(page_resource(sheet))) {
                const QString body = m.captured(2);
                const QRegularExpressionMatch b = background.match(body);
                const QRegularExpressionMatch c = colour.match(body);
                if (!b.hasMatch() || !c.hasMatch())
                    continue;
                for (auto it = THEMES.cbegin(); it != THEMES.cend(); ++it) {
                    const QString fg = resolve(*it, c.captured(1));
                    const QString bg = resolve(*it, b.captured(1));
                    QVERIFY2(is_colour(fg) && is_colour(bg), qPrintable(sheet + m.captured(1)));
                    const double ratio = contrast_ratio(fg, bg);
                    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 %2 (%3): %4 : 1")
                                                          .arg(sheet, m.captured(1).trimmed(), it.key())
                                                          .arg(ratio, 0, 'f', 2)));
                    ++checked;
                }
            }
        }
        QVERIFY(checked > 10);
    }

    // A rule that sets a text colour but no background of its own (links such as 「調べる ▾」,
    // figures, tags, badges) is written on whatever is beneath: the page, a table card, its header
    // or a row under the pointer. It must be readable on each, in every theme; 「調べる ▾」 was once
    // the accent fill's colour, dark blue on the grey theme's table at 2.3 : 1.
    void screen_text_colours_are_readable_on_every_background()
    {
        const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{([^}]*)\})"));
        const QRegularExpression background(QStringLiteral(R"((?:^|[;\s])background(?:-color)?:)"));
        const QRegularExpression colour(
            QStringLiteral(R"((?:^|[;\s])color:\s*(var\(--[a-z-]+\)|#[0-9a-fA-F]{6}))"));
        const QStringList beneath{QStringLiteral("BG"), QStringLiteral("SURFACE"),
                                  QStringLiteral("SURFACE_ALT"), QStringLiteral("HOVER_BG")};
        int checked = 0;
        const QDir pages(QStringLiteral(":/orvane/pages"));
        for (const QString &sheet : pages.entryList({QStringLiteral("*.css")})) {
            for (const QRegularExpressionMatch &m : rule.globalMatch(page_resource(sheet))) {
                const QString selector = m.captured(1).trimmed();
                const QString body = m.captured(2);
                const QRegularExpressionMatch c = colour.match(body);
                // Text inside a coloured box is checked against that box by the test above; a
                // placeholder or a scroll bar is no text on the page.
                if (!c.hasMatch() || background.match(body).hasMatch() ||
                    selector.contains(QLatin1String("::")))
                    continue;
                for (auto it = THEMES.cbegin(); it != THEMES.cend(); ++it) {
                    QString fg = c.captured(1);
                    if (!fg.startsWith(QLatin1Char('#')))
                        fg = palette_colour(*it, fg.mid(6, fg.size() - 7).toUpper().replace(u'-', u'_'));
                    QVERIFY2(is_colour(fg), qPrintable(sheet + u' ' + selector));
                    for (const QString &under : beneath) {
                        const double ratio = contrast_ratio(fg, palette_colour(*it, under));
                        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 %2 on %3 (%4): %5 : 1")
                                                              .arg(sheet, selector, under, it.key())
                                                              .arg(ratio, 0, 'f', 2)));
                        ++checked;
                    }
                }
            }
        }
        QVERIFY(checked > 100);
    }

    // Combo boxes once showed no arrow and spin boxes no buttons: the style sheet's boxes hide the
    // native ones. Every arrow it names is in the program, loads, and has the theme's muted colour.
    void combo_and_spin_arrows_are_drawn()
    {
        const QRegularExpression image(QStringLiteral(R"(image: url\((:/orvane/widgets/[a-z_]+\.xpm)\))"));
        for (auto it = THEMES.cbegin(); it != THEMES.cend(); ++it) {
            const QString qss = build_app_stylesheet(it.key());
            const Rules rules = parse_rules(qss);
            for (const char *selector :
                 {"QComboBox::down-arrow", "QSpinBox::up-arrow", "QSpinBox::down-arrow",
                  "QDoubleSpinBox::up-arrow", "QDoubleSpinBox::down-arrow"})
                QVERIFY2(rules[QString::fromLatin1(selector)].contains(QStringLiteral("image")), selector);
            int images = 0;
            for (const QRegularExpressionMatch &m : image.globalMatch(qss)) {
                ++images;
                QVERIFY2(m.captured(1).contains(it.key()), qPrintable(m.captured(1)));
                const QImage arrow(m.captured(1));
                QVERIFY2(!arrow.isNull(), qPrintable(m.captured(1)));
                QCOMPARE(arrow.pixelColor(4, 2), QColor::fromString(it->text_muted));
                QCOMPARE(arrow.pixelColor(0, 2).alpha(), 0);
            }
            QCOMPARE(images, 3); // the combo arrow and the two of the spin boxes
        }
    }

    // The engine's default scroll bars are light grey, a bright bar across every dark screen.
    void screens_scroll_bars_follow_the_theme()
    {
        const QString css = page_resource(QStringLiteral("web_theme.css"));
        QVERIFY(
            css.contains(QStringLiteral("::-webkit-scrollbar-thumb { background: var(--border-strong);")));
        QVERIFY(css.contains(
            QStringLiteral("::-webkit-scrollbar { width: 10px; height: 10px; background: transparent; }")));
    }

    void contrast_ratio_of_known_colours()
    {
        QCOMPARE(qRound(contrast_ratio(QStringLiteral("#000000"), QStringLiteral("#ffffff")) * 100), 2100);
        QCOMPARE(contrast_ratio(QStringLiteral("#777777"), QStringLiteral("#777777")), 1.0);
        // The order does not matter; #767676 on white is the classic 4.54 : 1.
        QCOMPARE(qRound(contrast_ratio(QStringLiteral("#ffffff"), QStringLiteral("#767676")) * 100), 454);
        QCOMPARE(qRound(contrast_ratio(QStringLiteral("#767676"), QStringLiteral("#ffffff")) * 100), 454);
        // The fault this guards against: accent-coloured text on the accent colour.
        QVERIFY(contrast_ratio(QStringLiteral("#93b7fb"), QStringLiteral("#3b82f6")) < 2.0);
    }

    void darken_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hover") << "#2563eb" << 0.85 << "#1f54c7";
        QTest::newRow("pressed") << "#2563eb" << 0.72 << "#1a47a9";
        QTest::newRow("text") << "#2563eb" << 0.82 << "#1e51c0";
        QTest::newRow("upper-case in, lower-case out") << "#FFFFFF" << 0.5 << "#7f7f7f";
        QTest::newRow("zero") << "#abcdef" << 0.0 << "#000000";
        QTest::newRow("negative floors at 0") << "#abcdef" << -1.0 << "#000000";
        QTest::newRow("above one stays a colour") << "#80ff10" << 2.0 << "#ffff20";
        QTest::newRow("not hex") << "#zzzzzz" << 0.5 << "#zzzzzz";
        QTest::newRow("sign is not hex") << "#+12345" << 0.5 << "#+12345";
        QTest::newRow("short") << "#fff" << 0.5 << "#fff";
        QTest::newRow("empty") << "" << 0.5 << "";
    }
    void darken()
    {
        QFETCH(QString, hex);
        QFETCH(double, factor);
        QFETCH(QString, expected);
        QCOMPARE(orvane::darken(hex, factor), expected);
    }

    void font_scale_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("css");
        QTest::newRow("90") << "90" << 0.9 << "0.9";
        QTest::newRow("100") << "100" << 1.0 << "1.0";
        QTest::newRow("115") << "115" << 1.15 << "1.15";
        QTest::newRow("130") << "130" << 1.3 << "1.3";
        QTest::newRow("empty") << "" << 1.0 << "1.0";
        QTest::newRow("unknown") << "150" << 1.0 << "1.0";
    }
    void font_scale()
    {
        QFETCH(QString, key);
        QFETCH(double, factor);
        QFETCH(QString, css);
        QCOMPARE(resolve_font_scale(key), factor);
        QCOMPARE(font_scale_css(key), css);
        QVERIFY(get_theme_style_block(QStringLiteral("dark"), key)
                    .contains(QStringLiteral("--font-scale: ") + css + u';'));
    }

    // The scaled sizes of the style sheet, read back from the rules that carry them.
    void stylesheet_scaled_sizes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<int>>("sizes"); // fs(10), fs(11), fs(12), fs(13), fs(14), fs(18)
        QTest::newRow("90") << "90" << QList<int>{9, 10, 11, 12, 13, 16};
        QTest::newRow("100") << "100" << QList<int>{10, 11, 12, 13, 14, 18};
        QTest::newRow("115") << "115" << QList<int>{12, 13, 14, 15, 16, 21};
        QTest::newRow("130") << "130" << QList<int>{13, 14, 16, 17, 18, 23};
        QTest::newRow("empty is 100") << "" << QList<int>{10, 11, 12, 13, 14, 18};
        QTest::newRow("unknown is 100") << "999" << QList<int>{10, 11, 12, 13, 14, 18};
    }
    void stylesheet_scaled_sizes()
    {
        QFETCH(QString, key);
        QFETCH(QList<int>, sizes);
        const Rules rules = parse_rules(build_app_stylesheet(QStringLiteral("dark"), key));
        auto size = [&](const char *selector) {
            return rules[QString::fromLatin1(selector)][QStringLiteral("font-size")];
        };
        auto px = [](int n) { return QString::number(n) + QStringLiteral("px"); };
        QCOMPARE(size("QLabel#itemRowDetail"), px(sizes[0]));
        QCOMPARE(size("QPushButton#rowActionBtn"), px(sizes[1]));
        QCOMPARE(size("QLabel#itemRowName"), px(sizes[2]));
        QCOMPARE(size("QLabel#priceFormula"), px(sizes[2]));
        QCOMPARE(size("QLabel"), px(sizes[3]));
        QCOMPARE(size("QPushButton"), px(sizes[3]));
        QCOMPARE(size("QTabBar::tab"), px(sizes[3]));
        QCOMPARE(size("QMenu"), px(sizes[4]));
        QCOMPARE(size("QPushButton#stepBtn"), px(sizes[4]));
        QCOMPARE(size("QPushButton#iconBtn"), px(sizes[5]));
        // Fixed sizes: toolbar labels, badges, step numbers and the printed-page preview.
        QCOMPARE(size("QLabel#toolbarItemLabel"), QStringLiteral("13px"));
        QCOMPARE(size("QWidget#toolbarSectionLabel"), QStringLiteral("11px"));
        QCOMPARE(size("QLabel#toolbarBadge"), QStringLiteral("10px"));
        QCOMPARE(size("QLabel#statusBadge"), QStringLiteral("10px"));
        QCOMPARE(size("QLabel#stepNumber"), QStringLiteral("11px"));
        QCOMPARE(size("QTextEdit#quotePreviewView"), QStringLiteral("13px"));
    }

    void stylesheet_colours_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("palette");
        QTest::newRow("dark") << "dark"
                              << "dark";
        QTest::newRow("default") << "default"
                                 << "default";
        QTest::newRow("white") << "white"
                               << "white";
        QTest::newRow("unknown") << "sepia"
                                 << "dark";
        QTest::newRow("empty") << ""
                               << "dark";
    }
    void stylesheet_colours()
    {
        QFETCH(QString, theme);
        QFETCH(QString, palette);
        const QString qss = build_app_stylesheet(theme, QStringLiteral("100"));
        QVERIFY(!qss.contains(u'$'));
        QCOMPARE(qss.count(u'{'), qss.count(u'}'));
        QCOMPARE(qss, build_app_stylesheet(palette, QString()));
        const Palette &p = THEMES[palette];
        const Rules rules = parse_rules(qss);
        QCOMPARE(rules[QStringLiteral("QWidget")][QStringLiteral("background")], p.bg);
        QCOMPARE(rules[QStringLiteral("QPushButton#primaryBtn")][QStringLiteral("background")], p.accent);
        QCOMPARE(rules[QStringLiteral("QPushButton#primaryBtn:pressed")][QStringLiteral("background")],
                 p.accent_pressed);
        QCOMPARE(rules[QStringLiteral("QPushButton#dangerBtn")][QStringLiteral("border")],
                 QStringLiteral("1px solid ") + p.danger_border);
        QCOMPARE(rules[QStringLiteral("QPushButton:pressed")][QStringLiteral("background")], p.pressed_bg);
        QCOMPARE(
            rules[QStringLiteral("QWidget#toolbarItem[active=\"true\"]")][QStringLiteral("border-bottom")],
            QStringLiteral("2px solid ") + p.accent);
        // The preview shows the printed page: white with near-black text in every theme.
        const auto preview = rules[QStringLiteral("QTextEdit#quotePreviewView")];
        QCOMPARE(preview[QStringLiteral("background")], QStringLiteral("#ffffff"));
        QCOMPARE(preview[QStringLiteral("color")], QStringLiteral("#1a1a1a"));
    }

    // Later rules override earlier ones of equal weight, so the order of the rules is part of the
    // look: every selector must belong to its group, and the groups must come in this order.
    void stylesheet_rule_order()
    {
        const QStringList groups{
            QStringLiteral("QWidget"),
            QStringLiteral("QDialog"),
            QStringLiteral("(QLineEdit|QComboBox|QSpinBox|QDoubleSpinBox|QTextEdit|QListWidget)"),
            QStringLiteral("(QLineEdit|QComboBox):disabled"),
            QStringLiteral("QComboBox::drop-down"),
            QStringLiteral(
                "(QComboBox::down-arrow|(QSpinBox|QDoubleSpinBox)(::(up|down)-(button|arrow)(:hover)?)?)"),
            QStringLiteral("(QCheckBox|QRadioButton)::indicator(:checked)?"),
            QStringLiteral("QComboBox QAbstractItemView(::item(:hover|:selected)?)?"),
            QStringLiteral("QListWidget::item(:hover|:selected|:selected:hover)?"),
            QStringLiteral("QWidget#toolbarSectionLabel"),
            QStringLiteral("QWidget#toolbarItem(:hover|\\[active=\"true\"\\])?"),
            QStringLiteral("QLabel#toolbarItemLabel(\\[active=\"true\"\\]|:disabled)?"),
            QStringLiteral("QLabel#customerBrowserHint"),
            QStringLiteral("QFrame#priceCalcBox"),
            QStringLiteral("QLabel#priceFormula"),
            QStringLiteral("QLabel#itemRow(Name|Detail|Amount)"),
            QStringLiteral("QPushButton#rowActionBtn(Danger)?"),
            QStringLiteral("QLabel#stepNumber"),
            QStringLiteral("QLabel#(toolbarBadge|autoBadge|statusBadge)"),
            QStringLiteral("QTextEdit#quotePreviewView"),
            QStringLiteral("QLabel"),
            QStringLiteral("QFrame#card"),
            QStringLiteral("QFrame#previewFooter"),
            QStringLiteral("QListWidget#customerListWidget(::item(:hover|:selected|:selected:hover)?)?"),
            QStringLiteral("QGroupBox(::title)?"),
            QStringLiteral("QPushButton(:hover|:pressed|:disabled)?"),
            QStringLiteral("QPushButton#primaryBtn(:hover|:pressed)?"),
            QStringLiteral("QToolButton#primaryBtn(:hover|:pressed|::menu-indicator)?"),
            QStringLiteral("QPushButton#dangerBtn(:hover)?"),
            QStringLiteral("QPushButton#iconBtn(:hover)?"),
            QStringLiteral("QPushButton#stepBtn(:hover)?"),
            QStringLiteral("QToolBar"),
            QStringLiteral("QToolBar QToolButton(:hover)?"),
            QStringLiteral("QTabBar::tab"),
            QStringLiteral("QTabBar::tab:selected"),
            QStringLiteral("QTabBar::tab:!selected:hover"),
            QStringLiteral("QTabBar::close-button"),
            QStringLiteral("QScrollArea( > QWidget > QWidget)?"),
            QStringLiteral("QScrollBar(:vertical|:horizontal|::[a-z-]+(:vertical|:horizontal)?)"),
            QStringLiteral("QMenu(::item(:selected|:disabled)?|::separator)?"),
            QStringLiteral("QMessageBox( QLabel| QPushButton(:hover)?)?"),
        };
        const QString qss = build_app_stylesheet(QStringLiteral("white"), QStringLiteral("115"));
        qsizetype group = 0;
        qsizetype pos = 0;
        QList<bool> seen(groups.size(), false);
        for (qsizetype open; (open = qss.indexOf(u'{', pos)) >= 0;) {
            for (const QString &raw : qss.mid(pos, open - pos).split(u',')) {
                const QString selector = raw.simplified();
                qsizetype g = group;
                while (g < groups.size() &&
                       !QRegularExpression(QRegularExpression::anchoredPattern(groups[g]))
                            .match(selector)
                            .hasMatch())
                    ++g;
                QVERIFY2(g < groups.size(), qPrintable(QStringLiteral("out of place: ") + selector));
                group = g;
                seen[g] = true;
            }
            pos = qss.indexOf(u'}', open) + 1;
        }
        QVERIFY(!seen.contains(false));
    }

    void theme_block()
    {
        const Palette &dark = THEMES[QStringLiteral("dark")];
        const QString block = get_theme_style_block(QStringLiteral("unknown"), QStringLiteral("115"));
        QVERIFY(block.startsWith(QStringLiteral(":root {")));
        static const QRegularExpression decl(QStringLiteral("(--[a-z-]+):\\s*([^;]+);"));
        QStringList names, values;
        for (auto it = decl.globalMatch(block); it.hasNext();) {
            const auto m = it.next();
            names << m.captured(1);
            values << m.captured(2);
        }
        QCOMPARE(names, QStringList({"--bg",          "--panel-bg",      "--surface",      "--surface-alt",
                                     "--border",      "--border-strong", "--text",         "--text-muted",
                                     "--text-faint",  "--accent",        "--accent-hover", "--accent-text",
                                     "--danger-text", "--hover-bg",      "--hint-bg",      "--hint-border",
                                     "--warn-bg",     "--warn-border",   "--warn-text",    "--positive-text",
                                     "--info-text",   "--own-text",      "--manual-text",  "--font-scale"}));
        QCOMPARE(
            values,
            QStringList({dark.bg,          dark.panel_bg,      dark.surface,      dark.surface_alt,
                         dark.border,      dark.border_strong, dark.text,         dark.text_muted,
                         dark.text_faint,  dark.accent,        dark.accent_hover, dark.accent_text,
                         dark.danger_text, dark.hover_bg,      dark.hint_bg,      dark.hint_border,
                         dark.warn_bg,     dark.warn_border,   dark.warn_text,    dark.positive_text,
                         dark.info_text,   dark.own_text,      dark.manual_text,  QStringLiteral("1.15")}));
    }

    void resolve_theme_settings_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored_theme");
        QTest::addColumn<QString>("stored_key");
        QTest::addColumn<QString>("want_theme");
        QTest::addColumn<QString>("want_key");
        QTest::addColumn<bool>("reads");
        QTest::newRow("both given") << "white"
                                    << "90"
                                    << "default"
                                    << "130"
                                    << "white"
                                    << "90" << false;
        QTest::newRow("theme given") << "white"
                                     << ""
                                     << "default"
                                     << "130"
                                     << "white"
                                     << "130" << true;
        QTest::newRow("key given") << ""
                                   << "115"
                                   << "default"
                                   << "130"
                                   << "default"
                                   << "115" << true;
        QTest::newRow("nothing given") << ""
                                       << ""
                                       << "default"
                                       << "130"
                                       << "default"
                                       << "130" << true;
        QTest::newRow("nothing stored") << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "dark"
                                        << "100" << true;
    }
    void resolve_theme_settings()
    {
        QFETCH(QString, theme);
        QFETCH(QString, key);
        QFETCH(QString, stored_theme);
        QFETCH(QString, stored_key);
        QFETCH(QString, want_theme);
        QFETCH(QString, want_key);
        QFETCH(bool, reads);
        int calls = 0;
        const auto reader = [&]() {
            ++calls;
            return Settings{{QStringLiteral("theme"), stored_theme},
                            {QStringLiteral("font_scale"), stored_key}};
        };
        const ThemeChoice got = orvane::resolve_theme_settings(theme, key, std::function<Settings()>(reader));
        QCOMPARE(got, (ThemeChoice{want_theme, want_key}));
        QCOMPARE(calls, reads ? 1 : 0);
    }

    // Without values the stored settings decide, read through the data store.
    void resolve_theme_settings_from_the_store()
    {
        test::Sandbox sandbox;
        QCOMPARE(orvane::resolve_theme_settings(),
                 (ThemeChoice{QStringLiteral("dark"), QStringLiteral("100")}));
        Settings settings = get_settings();
        settings[QStringLiteral("theme")] = QStringLiteral("white");
        settings[QStringLiteral("font_scale")] = QStringLiteral("115");
        save_settings(settings);
        QCOMPARE(orvane::resolve_theme_settings(),
                 (ThemeChoice{QStringLiteral("white"), QStringLiteral("115")}));
        QCOMPARE(orvane::resolve_theme_settings(QString(), QStringLiteral("90")),
                 (ThemeChoice{QStringLiteral("white"), QStringLiteral("90")}));
    }

    void screen_frame()
    {
        ScreenPage page;
        page.title = QStringLiteral("見積一覧 <&>");
        page.theme = {QStringLiteral("white"), QStringLiteral("130")};
        page.style = QStringLiteral(".own { color: var(--text); }");
        page.body = QStringLiteral("<p id=\"x\">本文</p>");
        page.script = QStringLiteral("var x = 1;");
        const QString html = render_screen_page(page);
        QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        QVERIFY(html.contains(QStringLiteral("<title>見積一覧 &lt;&amp;&gt;</title>")));
        QVERIFY(
            html.contains(QStringLiteral("<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\">")));
        QVERIFY(html.contains(
            QStringLiteral("href=\"https://fonts.googleapis.com/"
                           "css2?family=Noto+Sans+JP:wght@400;500;700;900&amp;display=swap\"")));
        // The theme block comes first in the style, before the common rules and the screen's own.
        const qsizetype style = html.indexOf(QStringLiteral("<style>\n"));
        QVERIFY(style > 0);
        const QString block = get_theme_style_block(QStringLiteral("white"), QStringLiteral("130"));
        QCOMPARE(html.mid(style + 8, block.size()), block);
        const qsizetype body_rule = html.indexOf(QStringLiteral(
            "body { font-family: \"Noto Sans JP\", \"Segoe UI\", \"Yu Gothic UI\", sans-serif;"));
        QVERIFY(body_rule > style);
        QVERIFY(html.indexOf(QStringLiteral("* { box-sizing: border-box; }")) > style);
        QVERIFY(html.indexOf(QStringLiteral("font-size: calc(13px * var(--font-scale))"), body_rule) >
                body_rule);
        QVERIFY(html.indexOf(page.style) > body_rule);
        QVERIFY(html.indexOf(QStringLiteral("<script>\nvar x = 1;\n</script>")) > html.indexOf(page.body));
    }

    void script_json_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("script end") << "a</script><script>alert(1)</script>";
        QTest::newRow("comment open") << "<!--<script>";
        QTest::newRow("quotes and backslash") << "\"'\\";
        QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029c\nd");
        QTest::newRow("japanese") << "見積書";
    }
    void script_json()
    {
        QFETCH(QString, text);
        const QString json = orvane::script_json(text);
        QVERIFY(!json.contains(QStringLiteral("</")));
        QVERIFY(!json.contains(QStringLiteral("<!--")));
        // Still valid JSON and a valid script literal for the same text.
        const QJsonDocument doc = QJsonDocument::fromJson((u'[' + json + u']').toUtf8());
        QCOMPARE(doc.array().at(0).toString(), text);
        QJSEngine engine;
        QCOMPARE(engine.evaluate(QStringLiteral("(") + json + u')').toString(), text);
    }

    // The list-table script on a stand-in document: the handles, the drag and its 40 px minimum.
    void resizable_table_script()
    {
        QJSEngine engine;
        const QJSValue setup = engine.evaluate(QStringLiteral(R"JS(
            function makeElement(tag) {
              var el = { tagName: tag, children: [], className: '', style: {}, offsetWidth: 0, listeners: {} };
              el.classList = { set: {}, add: function (c) { this.set[c] = true; },
                               remove: function (c) { delete this.set[c]; },
                               contains: function (c) { return !!this.set[c]; } };
              el.appendChild = function (c) { el.children.push(c); return c; };
              el.addEventListener = function (t, f) { (el.listeners[t] = el.listeners[t] || []).push(f); };
              el.removeEventListener = function (t, f) {
                var l = el.listeners[t] || []; var i = l.indexOf(f); if (i >= 0) l.splice(i, 1);
              };
              el.dispatch = function (t, ev) {
                ev.defaultPrevented = false;
                ev.preventDefault = function () { ev.defaultPrevented = true; };
                ev.stopPropagation = function () {};
                (el.listeners[t] || []).slice().forEach(function (f) { f(ev); });
                return ev;
              };
              return el;
            }
            var document = makeElement('document');
            document.body = makeElement('body');
            document.body.style.userSelect = 'text';
            document.createElement = makeElement;
            var headers = [makeElement('th'), makeElement('th')];
            headers[0].offsetWidth = 120;
            headers[1].offsetWidth = 80;
            var table = makeElement('table');
            table.querySelectorAll = function (sel) { return sel.indexOf('th') >= 0 ? headers : []; };
            document.getElementById = function (id) { return id === 'list' ? table : null; };
        )JS"));
        QVERIFY2(!setup.isError(), qPrintable(setup.toString()));
        const QJSValue script = engine.evaluate(orvane::resizable_table_script());
        QVERIFY2(!script.isError(), qPrintable(script.toString()));

        auto run = [&](const char *code) {
            const QJSValue v = engine.evaluate(QString::fromUtf8(code));
            if (v.isError())
                qWarning() << v.toString();
            return v;
        };
        QVERIFY(!run("makeColumnsResizable('missing')").isError());
        QVERIFY(!run("makeColumnsResizable('list')").isError());
        QCOMPARE(run("headers.map(function (h) { return h.children.length + ':' + h.children[0].className; "
                     "}).join()")
                     .toString(),
                 QStringLiteral("1:col-resizer,1:col-resizer"));

        const QJSValue down =
            run("var handle = headers[0].children[0]; handle.dispatch('mousedown', { pageX: 500 })");
        QVERIFY(down.property(QStringLiteral("defaultPrevented")).toBool());
        QVERIFY(run("handle.classList.contains('resizing')").toBool());
        QCOMPARE(run("document.body.style.userSelect").toString(), QStringLiteral("none"));

        run("document.dispatch('mousemove', { pageX: 300 })");
        QCOMPARE(run("headers[0].style.width").toString(), QStringLiteral("40px"));
        run("document.dispatch('mousemove', { pageX: 565 })");
        QCOMPARE(run("headers[0].style.width").toString(), QStringLiteral("185px"));
        QVERIFY(run("headers[1].style.width === undefined").toBool());

        run("document.dispatch('mouseup', {})");
        QVERIFY(!run("handle.classList.contains('resizing')").toBool());
        QCOMPARE(run("document.body.style.userSelect").toString(), QStringLiteral("text"));
        run("document.dispatch('mousemove', { pageX: 900 })");
        QCOMPARE(run("headers[0].style.width").toString(), QStringLiteral("185px"));
        QCOMPARE(
            run("(document.listeners.mousemove || []).length + (document.listeners.mouseup || []).length")
                .toInt(),
            0);
    }
};

QTEST_GUILESS_MAIN(TestTheme)
#include "tst_theme.moc"
