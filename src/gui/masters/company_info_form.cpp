#include "masters/company_info_form.h"

#include "config/config.h"
#include "db/masters.h"
#include "widgets/dialogs.h"
#include "widgets/widgets.h"
#include "errors.h"
#include "text/invoice_number.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int PREVIEW_HEIGHT = 100;
constexpr int PREVIEW_IMAGE_HEIGHT = 90;
const QString SEAL_KEY = QStringLiteral("seal_image_path");
const QString NO_SEAL_TEXT = QStringLiteral("未設定");
const QString REGISTRATION_KEY = QStringLiteral("invoice_registration_number");
const QString ACCOUNT_TYPE_KEY = QStringLiteral("account_type");
// The first entry, empty, is "not given".
const QStringList ACCOUNT_TYPES = {QString(), QStringLiteral("普通"), QStringLiteral("当座"),
                                   QStringLiteral("貯蓄")};
// Body text in the regular weight: the application's widgets default to a heavy one, and a form
// whose every label is bold has nothing left to stand out.
const QString REGULAR_WEIGHT = QStringLiteral("font-weight: 400;");

struct FieldRow
{
    const char16_t *key;
    const char16_t *label;
    const char16_t *placeholder;
};

const FieldRow COMPANY_ROWS[] = {
    {u"company_name", u"会社名・屋号", u""},
    {u"representative_name", u"代表者名", u""},
    {u"company_address", u"住所", u"〒000-0000 住所（郵便番号込みで入力）"},
    {u"company_phone", u"電話番号", u""},
    {u"company_email", u"メールアドレス", u""},
    {u"invoice_registration_number", u"インボイス登録番号", u"T1234567890123"},
};

const FieldRow BANK_ROWS[] = {
    {u"bank_name", u"銀行名", u""},
    {u"bank_branch", u"支店名", u""},
    {u"account_type", u"口座種別", u"普通 / 当座"},
    {u"account_number", u"口座番号", u""},
    {u"account_holder", u"口座名義", u""},
};

QString default_image_chooser(QWidget *parent)
{
    const QString chosen =
        QFileDialog::getOpenFileName(parent, QStringLiteral("印鑑画像を選択"), dialog_start_dir(),
                                     QStringLiteral("画像ファイル (*.png *.jpg *.jpeg)"));
    remember_dialog_choice(chosen);
    return chosen;
}

bool same_file(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

const QStringList CompanyInfoFormWidget::TEXT_FIELDS = [] {
    QStringList keys;
    for (const FieldRow &row : COMPANY_ROWS)
        keys << QString::fromUtf16(row.key);
    for (const FieldRow &row : BANK_ROWS)
        keys << QString::fromUtf16(row.key);
    return keys;
}();

QString copy_seal_image(const QString &source)
{
    const QFileInfo info(source);
    const QString suffix = info.suffix();
    // The name of the picked file only ever contributes its extension; nothing of it may lead the
    // copy out of the assets folder.
    if (suffix.contains(QLatin1Char('/')) || suffix.contains(QLatin1Char('\\')))
        return {};
    const QDir assets(config::assets_dir());
    const QString target = assets.filePath(
        QStringLiteral("seal") + (suffix.isEmpty() ? QStringLiteral(".png") : QLatin1Char('.') + suffix));
    // Copying a file onto itself would first empty it.
    if (same_file(source, target))
        return target;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return {};
    assets.mkpath(QStringLiteral("."));
    // Written beside the target and renamed over it, so a failed copy leaves the old seal whole.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return {};
    return target;
}

CompanyInfoFormWidget::CompanyInfoFormWidget(QWidget *parent, PromptsPtr prompts)
    : QWidget(parent)
    , m_choose_image(default_image_chooser)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto add_group = [&](const QString &title, const auto &rows) {
        auto *group = new QGroupBox(title, this);
        auto *form = new QFormLayout(group);
        for (const FieldRow &row : rows) {
            auto *edit = new QLineEdit(group);
            const QString placeholder = QString::fromUtf16(row.placeholder);
            if (!placeholder.isEmpty())
                edit->setPlaceholderText(placeholder);
            auto *label = new QLabel(QString::fromUtf16(row.label), group);
            label->setStyleSheet(REGULAR_WEIGHT);
            label->setBuddy(edit);
            m_labels.append(label);
            const QString key = QString::fromUtf16(row.key);
            if (key == ACCOUNT_TYPE_KEY) {
                // A choice, not free text: the invoice prints it as it is stored. The line edit
                // stays the field's value (hidden), so an older free-typed value is kept and shown.
                auto *choice = new NoWheelComboBox(group);
                choice->addItems(ACCOUNT_TYPES);
                choice->setObjectName(QStringLiteral("accountTypeChoice"));
                label->setBuddy(choice);
                edit->hide();
                form->addRow(label, choice);
                connect(choice, &QComboBox::currentTextChanged, edit, &QLineEdit::setText);
                connect(edit, &QLineEdit::textChanged, choice, [choice](const QString &text) {
                    const QString value = text.trimmed();
                    if (choice->findText(value) < 0)
                        choice->addItem(value);
                    choice->setCurrentIndex(choice->findText(value));
                });
            } else {
                form->addRow(label, edit);
            }
            m_fields.insert(key, edit);
            if (key == REGISTRATION_KEY) {
                m_registration_status = new QLabel(group);
                m_registration_status->setWordWrap(true);
                m_registration_status->setStyleSheet(REGULAR_WEIGHT);
                form->addRow(QString(), m_registration_status);
                connect(edit, &QLineEdit::textChanged, this,
                        &CompanyInfoFormWidget::update_registration_status);
            }
        }
        column->addWidget(group);
    };
    add_group(QStringLiteral("自社情報"), COMPANY_ROWS);
    add_group(QStringLiteral("振込先"), BANK_ROWS);

    auto *seal_group = new QGroupBox(QStringLiteral("印鑑画像（背景透過のPNG推奨）"), this);
    auto *seal_row = new QHBoxLayout(seal_group);
    m_preview = new QLabel(seal_group);
    m_preview->setFixedHeight(PREVIEW_HEIGHT);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(
        QStringLiteral("background: #20242c; border: 1px dashed #333844; color: #8b909d;"));
    seal_row->addWidget(m_preview, 1);
    auto *buttons = new QVBoxLayout;
    m_select_button = new QPushButton(QStringLiteral("画像を選択"), seal_group);
    m_remove_button = new QPushButton(QStringLiteral("削除"), seal_group);
    buttons->addWidget(m_select_button);
    buttons->addWidget(m_remove_button);
    buttons->addStretch(1);
    seal_row->addLayout(buttons);
    column->addWidget(seal_group);

    connect(m_select_button, &QPushButton::clicked, this, &CompanyInfoFormWidget::on_select_seal_requested);
    connect(m_remove_button, &QPushButton::clicked, this, &CompanyInfoFormWidget::on_remove_seal_requested);

    load_from_db();
}

void CompanyInfoFormWidget::load_from_db()
{
    const Settings settings = get_settings();
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        it.value()->setText(settings.value(it.key()));
    update_registration_status();
    m_seal_path = settings.value(SEAL_KEY);
    m_picked_source.clear();
    update_preview();
}

QString CompanyInfoFormWidget::input_error() const
{
    const QString typed = m_fields.value(REGISTRATION_KEY)->text().trimmed();
    if (!typed.isEmpty() && normalize_registration_number(typed).isEmpty())
        return QStringLiteral("「インボイス登録番号」の「%1」は使えません。\n%2")
            .arg(typed, REGISTRATION_NUMBER_FORM);
    return {};
}

bool CompanyInfoFormWidget::save_to_db()
{
    if (const QString error = input_error(); !error.isEmpty())
        throw ValueError(error);
    Settings settings = get_settings();
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        settings.insert(it.key(), it.value()->text().trimmed());
    // Documents print the number as typed here, so it is kept in the one form they expect.
    settings.insert(REGISTRATION_KEY,
                    normalize_registration_number(m_fields.value(REGISTRATION_KEY)->text()));

    bool seal_saved = true;
    if (!m_picked_source.isEmpty()) {
        const QString copy = copy_seal_image(m_picked_source);
        if (copy.isEmpty()) {
            seal_saved = false;
        } else {
            m_seal_path = copy;
            m_picked_source.clear();
        }
    }
    if (seal_saved)
        settings.insert(SEAL_KEY, m_seal_path);
    save_settings(settings);
    update_preview();
    return seal_saved;
}

QString CompanyInfoFormWidget::seal_path() const
{
    return m_picked_source.isEmpty() ? m_seal_path : m_picked_source;
}

void CompanyInfoFormWidget::on_select_seal_requested()
{
    const QString chosen = m_choose_image(this);
    if (chosen.isEmpty())
        return;
    // A file that is no image would print as an empty seal on every document.
    if (QImageReader(chosen).read().isNull()) {
        m_prompts->warning(
            this, QStringLiteral("印鑑画像"),
            QStringLiteral("画像を読み込めませんでした。PNG または JPEG の画像ファイルを選択してください。"));
        return;
    }
    m_picked_source = chosen;
    update_preview();
}

void CompanyInfoFormWidget::on_remove_seal_requested()
{
    m_seal_path.clear();
    m_picked_source.clear();
    update_preview();
}

void CompanyInfoFormWidget::update_registration_status()
{
    m_registration_status->setText(registration_number_status(m_fields.value(REGISTRATION_KEY)->text()));
    m_registration_status->setVisible(!m_registration_status->text().isEmpty());
}

void CompanyInfoFormWidget::showEvent(QShowEvent *event)
{
    align_label_columns();
    QWidget::showEvent(event);
}

void CompanyInfoFormWidget::align_label_columns()
{
    // Each group has its own form layout, which sizes its label column alone; one width for all
    // labels puts the fields of both groups in one column.
    ensurePolished();
    int widest = 0;
    for (QLabel *label : std::as_const(m_labels)) {
        label->setMinimumWidth(0);
        label->ensurePolished();
        widest = std::max(widest, label->sizeHint().width());
    }
    for (QLabel *label : std::as_const(m_labels))
        label->setMinimumWidth(widest);
}

void CompanyInfoFormWidget::update_preview()
{
    const QString path = seal_path();
    QPixmap image;
    if (!path.isEmpty() && QFileInfo(path).isFile())
        image.load(path);
    if (image.isNull()) {
        m_preview->setPixmap(QPixmap());
        m_preview->setText(NO_SEAL_TEXT);
    } else {
        m_preview->setText(QString());
        m_preview->setPixmap(image.scaledToHeight(PREVIEW_IMAGE_HEIGHT, Qt::SmoothTransformation));
    }
}

} // namespace orvane
