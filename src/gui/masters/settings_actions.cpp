// The settings screen's requests.
#include "masters/settings_actions.h"

#include "accounting/accounting_mapping_dialog.h"
#include "widgets/dialogs.h"

#include "masters/company_info_form.h"
#include "db/masters.h"
#include "errors.h"
#include "maintenance/backup.h"
#include "quotes/quote_panel.h"
#include "screens/app_stylesheet.h"
#include "screens/design_tokens.h"
#include "screens/settings_page.h"
#include "text/amount_input.h"
#include "text/invoice_number.h"
#include "widgets/widgets.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace orvane {

namespace {

const QString FALLBACK_MARGIN_RATE = QStringLiteral("20");

const QStringList COMPANY_AND_BANK_FIELDS = {
    QStringLiteral("company_name"),    QStringLiteral("representative_name"),
    QStringLiteral("company_address"), QStringLiteral("company_phone"),
    QStringLiteral("company_email"),   QStringLiteral("invoice_registration_number"),
    QStringLiteral("bank_name"),       QStringLiteral("bank_branch"),
    QStringLiteral("account_type"),    QStringLiteral("account_number"),
    QStringLiteral("account_holder"),
};

const QStringList TEMPLATE_FIELDS = {
    QStringLiteral("email_subject_template"),     QStringLiteral("email_body_template"),
    QStringLiteral("fax_cover_subject_template"), QStringLiteral("fax_cover_message_template"),
    QStringLiteral("reminder_subject_template"),  QStringLiteral("reminder_body_template"),
};

const QString THEME_KEY = QStringLiteral("theme");
const QString FONT_SCALE_KEY = QStringLiteral("font_scale");
const QString MARGIN_KEY = QStringLiteral("default_margin_rate");
const QString SEAL_KEY = QStringLiteral("seal_image_path");
const QString BACKUP_DIR_KEY = QStringLiteral("backup_dir");
const QString REGISTRATION_KEY = QStringLiteral("invoice_registration_number");
// The range of the quote panel's margin field: a default it cannot show would be no default.
constexpr AmountRange MARGIN_RANGE{-100, 1000};

// A request value as text; a missing value or one that is not text reads as empty.
QString text_of(const QJsonObject &form, const QString &key)
{
    return form.value(key).toString();
}

bool is_font_scale_key(const QString &key)
{
    for (const FontScalePreset &preset : FONT_SCALE_PRESETS)
        if (key == QLatin1String(preset.key))
            return true;
    return false;
}

} // namespace

SettingsChoosers SettingsChoosers::standard()
{
    SettingsChoosers choosers;
    choosers.open_file = [](QWidget *parent, const QString &title, const QString &filter) {
        const QString chosen = QFileDialog::getOpenFileName(parent, title, dialog_start_dir(), filter);
        remember_dialog_choice(chosen);
        return chosen;
    };
    choosers.choose_folder = [](QWidget *parent, const QString &title) {
        const QString chosen = QFileDialog::getExistingDirectory(parent, title, dialog_start_dir());
        remember_dialog_choice(chosen);
        return chosen;
    };
    choosers.suggest_dropbox_dir = [] { return suggest_dropbox_backup_dir(); };
    choosers.edit_accounting_names = [](QWidget *parent) { return edit_accounting_settings(parent); };
    return choosers;
}

QString normalize_margin_rate(const QString &text)
{
    QString ascii = text.trimmed();
    for (QChar &c : ascii)
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(u'0' + (c.unicode() - 0xFF10));
    bool ok = false;
    const double value = ascii.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return FALLBACK_MARGIN_RATE;
    // Plain decimal notation: the exponent form ("1e+06") is no text the margin field reads back.
    QString out = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!out.contains(QLatin1Char('.')))
        out += QStringLiteral(".0");
    return out;
}

SettingsActions::SettingsActions(ScreenService &screens, QuotePanel *panel, PromptsPtr prompts,
                                 SettingsChoosers choosers, QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_panel(panel)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
    , m_choosers(std::move(choosers))
{
    m_screens.add_screen(screen_keys::SETTINGS, [] { return render_settings_page_html(); });
}

void SettingsActions::on_settings_save_requested(const QString &json)
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("保存エラー"), [&] { save(json); });
}

void SettingsActions::on_settings_pick_seal_requested()
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("保存エラー"), [&] { pick_seal(); });
}

void SettingsActions::on_settings_clear_seal_requested()
{
    // The copied file stays in the assets folder; only the setting points nowhere.
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("保存エラー"),
            [&] { set_setting(SEAL_KEY, QString()); });
}

void SettingsActions::on_settings_pick_backup_dir_requested()
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("保存エラー"), [&] {
        const QString folder = m_choosers.choose_folder(m_screens.dialog_parent(),
                                                        QStringLiteral("バックアップの保存先フォルダを選択"));
        if (!folder.isEmpty())
            set_setting(BACKUP_DIR_KEY, folder);
    });
}

void SettingsActions::on_settings_reset_backup_dir_requested()
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("保存エラー"),
            [&] { set_setting(BACKUP_DIR_KEY, QString()); });
}

void SettingsActions::on_settings_detect_dropbox_requested()
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("保存エラー"), [&] { detect_dropbox(); });
}

void SettingsActions::on_settings_accounting_names_requested()
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("保存エラー"), [&] {
        if (m_choosers.edit_accounting_names && m_choosers.edit_accounting_names(m_screens.dialog_parent()))
            show_page();
    });
}

void SettingsActions::save(const QString &json)
{
    // Anything but an object reads as a form of empty fields.
    const QJsonObject form = QJsonDocument::fromJson(json.toUtf8()).object();

    // Fields that do not read are refused before anything is stored.
    const AmountInput margin_read = parse_amount_input(
        text_of(form, MARGIN_KEY), QStringLiteral("デフォルト上乗せ率(%)"), AmountKind::Rate, MARGIN_RANGE);
    const QString typed_number = text_of(form, REGISTRATION_KEY).trimmed();
    const QString number = normalize_registration_number(typed_number);
    QString refusal = margin_read.error;
    if (!typed_number.isEmpty() && number.isEmpty())
        refusal = QStringLiteral("「インボイス登録番号」の「%1」は使えません。\n%2")
                      .arg(typed_number, REGISTRATION_NUMBER_FORM);
    if (!refusal.isEmpty()) {
        m_prompts->warning(m_screens.dialog_parent(), QStringLiteral("入力エラー"),
                           refusal + QStringLiteral("\n\n基本設定は保存していません。"));
        return;
    }

    // Read first: the seal, the backup folder and whatever the page does not show keep their values.
    Settings settings = get_settings();

    for (const QString &key : COMPANY_AND_BANK_FIELDS)
        settings.insert(key, text_of(form, key).trimmed());
    settings.insert(REGISTRATION_KEY, number);

    QString theme = text_of(form, THEME_KEY);
    if (!THEMES.contains(theme))
        theme = DEFAULT_THEME;
    QString font_scale = text_of(form, FONT_SCALE_KEY);
    if (!is_font_scale_key(font_scale))
        font_scale = DEFAULT_FONT_SCALE;
    settings.insert(THEME_KEY, theme);
    settings.insert(FONT_SCALE_KEY, font_scale);

    const QString margin = margin_read.value
                               ? normalize_margin_rate(QString::number(*margin_read.value, 'f', -1))
                               : normalize_margin_rate(QString());
    settings.insert(MARGIN_KEY, margin);

    for (const QString &key : TEMPLATE_FIELDS)
        settings.insert(key, text_of(form, key).trimmed());

    save_settings(settings);

    // Every open screen and dialog takes the new look at once, the settings screen below too.
    m_screens.apply_theme(theme, font_scale);
    if (QuotePanel *panel = m_panel; panel && panel->margin_spin())
        panel->margin_spin()->setValue(margin.toDouble());

    QString text = QStringLiteral("基本設定を保存しました。");
    if (!number.isEmpty())
        text += QStringLiteral("\n\nインボイス登録番号: ") + registration_number_status(number);
    m_prompts->info(m_screens.dialog_parent(), QStringLiteral("保存完了"), text);
    show_page();
}

void SettingsActions::pick_seal()
{
    const QString source = m_choosers.open_file(m_screens.dialog_parent(), QStringLiteral("印鑑画像を選択"),
                                                QStringLiteral("画像ファイル (*.png *.jpg *.jpeg)"));
    if (source.isEmpty())
        return;
    // A file that is no image would print as an empty seal on every document, and its copy would
    // replace the seal there is.
    if (QImageReader(source).read().isNull()) {
        m_prompts->warning(
            m_screens.dialog_parent(), QStringLiteral("印鑑画像"),
            QStringLiteral("画像を読み込めませんでした。PNG または JPEG の画像ファイルを選択してください。"));
        return;
    }
    const QString copy = copy_seal_image(source);
    if (copy.isEmpty()) {
        m_prompts->warning(
            m_screens.dialog_parent(), QStringLiteral("保存エラー"),
            QStringLiteral("印鑑画像をコピーできませんでした。\n"
                           "ファイルが読み込めるか、保存先に書き込めるかを確認してください。"));
        return;
    }
    set_setting(SEAL_KEY, copy);
}

void SettingsActions::set_setting(const QString &key, const QString &value)
{
    Settings settings = get_settings();
    settings.insert(key, value);
    save_settings(settings);
    show_page();
}

void SettingsActions::detect_dropbox()
{
    const std::optional<QString> folder = m_choosers.suggest_dropbox_dir();
    if (!folder || folder->isEmpty()) {
        m_prompts->warning(
            m_screens.dialog_parent(), QStringLiteral("Dropboxが見つかりません"),
            QStringLiteral("このPCにDropboxがインストールされていないか、検出できませんでした。\n"
                           "「フォルダを選択」から手動で指定してください。"));
        return;
    }
    if (!QDir().mkpath(*folder)) {
        m_prompts->warning(m_screens.dialog_parent(), QStringLiteral("保存エラー"),
                           QStringLiteral("Dropbox内にバックアップ用のフォルダを作成できませんでした:\n%1")
                               .arg(QDir::toNativeSeparators(*folder)));
        return;
    }
    Settings settings = get_settings();
    settings.insert(BACKUP_DIR_KEY, *folder);
    save_settings(settings);
    m_prompts->info(
        m_screens.dialog_parent(), QStringLiteral("検出しました"),
        QStringLiteral("Dropboxフォルダを検出しました:\n%1\n\n以後のバックアップはここに保存されます。")
            .arg(*folder));
    show_page();
}

void SettingsActions::show_page()
{
    m_screens.show_page(screen_keys::SETTINGS, render_settings_page_html());
}

} // namespace orvane
