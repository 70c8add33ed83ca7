#include "shell/start_page_tab.h"

#include "db/masters.h"
#include "db/purchases.h"
#include "screens/start_page.h"
#include "screens/web_theme.h"
#include "startup/background_startup.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

Q_LOGGING_CATEGORY(lc_start_page, "start_page")

namespace orvane {

namespace {

bool has_web_prefix(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool is_web_scheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QString build_start_page_html()
{
    const QMap<int, Shortcut> shortcuts = list_shortcuts();
    const bool syncing = purchase_sync_banner_shown();
    int pending = 0;
    try {
        if (!syncing)
            pending = count_pending_purchase_matches();
    } catch (const std::exception &e) {
        // The banner is a reminder; the page is worth more than the count.
        qCWarning(lc_start_page) << "counting pending matches failed:" << e.what();
    }
    OverdueSummary overdue;
    try {
        overdue = read_overdue_summary();
    } catch (const std::exception &e) {
        qCWarning(lc_start_page) << "reading overdue invoices failed:" << e.what();
    }
    const ThemeChoice theme = resolve_theme_settings({}, {}, [] { return get_settings(); });
    return render_start_page_html(shortcuts, pending, theme, overdue, syncing);
}

std::optional<int> first_free_shortcut_slot(const QMap<int, Shortcut> &shortcuts)
{
    for (int slot = 0; slot < SHORTCUT_SLOT_COUNT; ++slot) {
        if (!shortcuts.contains(slot))
            return slot;
    }
    return std::nullopt;
}

QString complete_shortcut_url(const QString &text)
{
    const QString url = text.trimmed();
    if (url.isEmpty() || has_web_prefix(url))
        return url;
    return QStringLiteral("https://") + url;
}

std::optional<ShortcutProposal> propose_shortcut(const QString &address_text, const QUrl &page_url,
                                                 const QString &page_title)
{
    if (!address_text.trimmed().isEmpty())
        return ShortcutProposal{QString(), complete_shortcut_url(address_text)};
    if (!is_web_scheme(page_url))
        return std::nullopt;
    return ShortcutProposal{page_title, page_url.toString()};
}

ShortcutEditDialog::ShortcutEditDialog(const QString &label, const QString &url, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ショートカットの編集"));
    resize(360, 140);

    m_name_edit = new QLineEdit(label, this);
    m_name_edit->setPlaceholderText(QStringLiteral("表示名（空欄ならドメイン名を表示）"));
    m_url_edit = new QLineEdit(url, this);
    m_url_edit->setPlaceholderText(QStringLiteral("https://www.example.co.jp/"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("名前"), m_name_edit);
    form->addRow(QStringLiteral("URL"), m_url_edit);

    auto *buttons = new QDialogButtonBox(this);
    m_save_button = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    m_save_button->setObjectName(QStringLiteral("primaryBtn"));
    m_save_button->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    // The box's accepted signal is not used: saving first completes the address.
    connect(m_save_button, &QPushButton::clicked, this, &ShortcutEditDialog::on_save_requested);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void ShortcutEditDialog::on_save_requested()
{
    m_url_edit->setText(complete_shortcut_url(m_url_edit->text()));
    accept();
}

std::pair<QString, QString> ShortcutEditDialog::get_values() const
{
    return {m_name_edit->text().trimmed(), m_url_edit->text().trimmed()};
}

} // namespace orvane
