// What the settings screen asks for: saving its fields, the seal image, the backup folder and the
// names of the accounting services.
// The page is shown again after every request.
#pragma once

#include "widgets/prompts.h"
#include "widgets/screen_service.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace orvane {

class QuotePanel;

// The file and folder choices and the Dropbox lookup, replaceable for tests. An empty answer of
// a chooser means the dialog was cancelled.
struct SettingsChoosers
{
    std::function<QString(QWidget *parent, const QString &title, const QString &filter)> open_file;
    std::function<QString(QWidget *parent, const QString &title)> choose_folder;
    std::function<std::optional<QString>()> suggest_dropbox_dir;
    // The names of the accounting services and the fiscal year's first month; true when saved.
    std::function<bool(QWidget *parent)> edit_accounting_names;

    // The standard dialogs and the installed Dropbox.
    static SettingsChoosers standard();
};

// The stored form of the default margin rate typed on the page: the shortest decimal text with at
// least one decimal place ("20.0", "12.5"); "20" when the text is not a number. Blanks around it are
// ignored and full-width digits count as digits.
QString normalize_margin_rate(const QString &text);

class SettingsActions : public QObject
{
    Q_OBJECT
public:
    explicit SettingsActions(ScreenService &screens, QuotePanel *panel,
                             PromptsPtr prompts = standard_prompts(),
                             SettingsChoosers choosers = SettingsChoosers::standard(),
                             QObject *parent = nullptr);

public Q_SLOTS:
    // json: the page's fields as an object of texts.
    void on_settings_save_requested(const QString &json);
    void on_settings_pick_seal_requested();
    void on_settings_clear_seal_requested();
    void on_settings_pick_backup_dir_requested();
    void on_settings_reset_backup_dir_requested();
    void on_settings_detect_dropbox_requested();
    void on_settings_accounting_names_requested();

private:
    void save(const QString &json);
    void pick_seal();
    void set_setting(const QString &key, const QString &value);
    void detect_dropbox();

    // The settings page anew.
    void show_page();

    ScreenService &m_screens;
    QuotePanel *m_panel;
    PromptsPtr m_prompts;
    SettingsChoosers m_choosers;
};

} // namespace orvane
