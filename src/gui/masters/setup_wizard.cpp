#include "masters/setup_wizard.h"

#include "masters/company_info_form.h"
#include "config/config.h"
#include "db/masters.h"
#include "widgets/dialogs.h"
#include "errors.h"
#include "screens/design_tokens.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>

namespace orvane {

// One step of the wizard: its title and the two hooks the navigation calls.
class SetupWizardPage : public QWidget
{
public:
    SetupWizardPage(const QString &title, QWidget *parent)
        : QWidget(parent)
        , m_title(title)
    {}
    const QString &title() const { return m_title; }

    // Runs each time the page is shown.
    std::function<void()> on_enter;
    // Runs when the user moves on with "次へ"; false keeps the wizard on the page.
    std::function<bool()> on_leave_next;

private:
    QString m_title;
};

namespace {

constexpr int MIN_WIDTH = 600;
constexpr int MIN_HEIGHT = 520;
constexpr int INITIAL_WIDTH = 640;
constexpr int INITIAL_HEIGHT = 680;
constexpr int SCREEN_HEIGHT_RESERVE = 80;

const QString ACTIVE_BAR = QStringLiteral("#3b82f6");
const QString INACTIVE_BAR = QStringLiteral("#2a303a");
const QString CURRENT_SEGMENT_TEXT = QStringLiteral("#e6e8ec");
const QString OTHER_SEGMENT_TEXT = QStringLiteral("#6b7280");
const QString REGISTERED_COLOUR = QStringLiteral("#4ade80");
const QString UNREGISTERED_COLOUR = QStringLiteral("#f0b429");
const QString NEXT_TEXT = QStringLiteral("次へ →");
const QString FINISH_TEXT = QStringLiteral("完了");

QLabel *make_heading(const QString &text, int point_size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: %1pt; font-weight: bold;").arg(point_size));
    return label;
}

QLabel *make_muted(const QString &text, const QString &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 400;").arg(colour));
    return label;
}

} // namespace

SetupWizard::SetupWizard(QWidget *parent, PromptsPtr prompts)
    : QDialog(parent)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
{
    setWindowTitle(QStringLiteral("初期設定ウィザード — ") + config::APP_NAME);
    setModal(true);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int available_height =
        screen ? screen->availableGeometry().height() : INITIAL_HEIGHT + SCREEN_HEIGHT_RESERVE;
    resize(INITIAL_WIDTH, std::min(INITIAL_HEIGHT, available_height - SCREEN_HEIGHT_RESERVE));

    const QString muted = theme_palette(get_settings().value(QStringLiteral("theme"))).text_muted;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The pages first: the header's progress row has one segment per page.
    // The pages sit in one column with only the current one shown: a stacked widget would be as
    // tall as its tallest page, and the short pages would scroll too.
    m_page_area = new QWidget;

    auto *welcome = new SetupWizardPage(QStringLiteral("ようこそ"), m_page_area);
    {
        auto *layout = new QVBoxLayout(welcome);
        layout->addWidget(make_heading(QStringLiteral("Orvane へようこそ"), 18, welcome));
        const QStringList lines = {
            QStringLiteral("見積書・請求書の作成に特化したアプリです。"),
            QString(),
            QStringLiteral("このウィザードでは以下の初期設定を行います："),
            QString(),
            QStringLiteral("  ① 自社情報・振込先・印鑑画像の登録"),
            QString(),
            QStringLiteral("「スキップ」で後回しにでき、後から"),
            QStringLiteral("基本設定画面でいつでもやり直せます。"),
            QString(),
            QStringLiteral("「次へ」をクリックして開始してください。"),
        };
        auto *text = new QLabel(lines.join(QLatin1Char('\n')), welcome);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("font-weight: 400;"));
        layout->addWidget(text);
        layout->addStretch(1);
    }

    auto *company = new SetupWizardPage(QStringLiteral("自社情報"), m_page_area);
    {
        auto *layout = new QVBoxLayout(company);
        layout->addWidget(make_heading(QStringLiteral("自社情報の登録"), 14, company));
        layout->addWidget(make_muted(
            QStringLiteral(
                "見積書・請求書に印字される自社情報・印鑑画像と、請求書に印字される振込先を登録します。"),
            muted, company));
        m_company_form = new CompanyInfoFormWidget(company, m_prompts);
        layout->addWidget(m_company_form, 1);
        layout->addWidget(
            make_muted(QStringLiteral("※ 後から「基本設定」からいつでも変更できます。スキップ可能です。"),
                       muted, company));
        company->on_leave_next = [this] {
            if (const QString error = m_company_form->input_error(); !error.isEmpty()) {
                m_prompts->warning(this, QStringLiteral("入力エラー"), error);
                return false;
            }
            try {
                if (!m_company_form->save_to_db())
                    m_prompts->warning(
                        this, QStringLiteral("印鑑画像"),
                        QStringLiteral("印鑑画像をコピーできませんでした。自社情報と振込先は保存しましたが、"
                                       "印鑑画像は以前のままです。"));
            } catch (const std::exception &e) {
                // Nothing was stored; moving on would show the old state as if it were the new one.
                m_prompts->warning(this, QStringLiteral("保存エラー"),
                                   QStringLiteral("自社情報を保存できませんでした。\n\n") + error_message(e));
                return false;
            }
            return true;
        };
    }

    auto *finished = new SetupWizardPage(QStringLiteral("完了"), m_page_area);
    {
        auto *layout = new QVBoxLayout(finished);
        layout->addWidget(make_heading(QStringLiteral("セットアップ完了！"), 18, finished));
        auto *card = new QFrame(finished);
        card->setObjectName(QStringLiteral("card"));
        auto *row = new QHBoxLayout(card);
        row->addWidget(new QLabel(QStringLiteral("自社情報"), card));
        m_company_status_label = new QLabel(card);
        row->addWidget(m_company_status_label, 1);
        m_register_company_button = new QPushButton(QStringLiteral("登録する"), card);
        m_register_company_button->setFlat(true);
        m_register_company_button->setCursor(Qt::PointingHandCursor);
        m_register_company_button->setStyleSheet(QStringLiteral(
            "QPushButton { color: #6ea8fe; border: none; background: transparent; padding: 0; }\n"
            "QPushButton:hover { text-decoration: underline; }"));
        row->addWidget(m_register_company_button);
        layout->addWidget(card);
        layout->addWidget(
            make_muted(QStringLiteral("「完了」をクリックするとアプリが起動します。\n"
                                      "各設定はメイン画面の「基本設定」からいつでも変更できます。"),
                       muted, finished));
        layout->addStretch(1);
        connect(m_register_company_button, &QPushButton::clicked, this, [this] { go_to(COMPANY_PAGE); });
        finished->on_enter = [this] {
            const QString name = get_settings().value(QStringLiteral("company_name"));
            const bool registered = !name.isEmpty();
            m_company_status_label->setText(registered ? name : QStringLiteral("未登録"));
            m_company_status_label->setStyleSheet(
                QStringLiteral("color: %1;").arg(registered ? REGISTERED_COLOUR : UNREGISTERED_COLOUR));
            m_register_company_button->setVisible(!registered);
        };
    }

    m_pages = {welcome, company, finished};
    auto *page_layout = new QVBoxLayout(m_page_area);
    page_layout->setContentsMargins(0, 0, 0, 0);
    for (SetupWizardPage *page : std::as_const(m_pages)) {
        page->hide();
        page_layout->addWidget(page);
    }

    // Header: page title and step on one line, the progress segments under them.
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("wizardHeader"));
    header->setStyleSheet(QStringLiteral(
        "QFrame#wizardHeader { background: #12151a; border: none; border-bottom: 1px solid #22262e; }"));
    auto *header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(28, 18, 28, 14);
    auto *title_row = new QHBoxLayout;
    m_title_label = new QLabel(header);
    m_title_label->setStyleSheet(
        QStringLiteral("color: #ffffff; font-size: 13pt; font-weight: bold; background: transparent;"));
    m_step_label = new QLabel(header);
    m_step_label->setStyleSheet(QStringLiteral("color: #8b929e; font-size: 9pt; background: transparent;"));
    title_row->addWidget(m_title_label);
    title_row->addStretch(1);
    title_row->addWidget(m_step_label);
    header_layout->addLayout(title_row);
    auto *progress_row = new QHBoxLayout;
    for (SetupWizardPage *page : std::as_const(m_pages)) {
        auto *segment = new QVBoxLayout;
        segment->setSpacing(4);
        auto *bar = new QFrame(header);
        bar->setFixedHeight(3);
        auto *label = new QLabel(page->title(), header);
        segment->addWidget(bar);
        segment->addWidget(label);
        progress_row->addLayout(segment, 1);
        m_segment_bars.append(bar);
        m_segment_labels.append(label);
    }
    header_layout->addLayout(progress_row);
    root->addWidget(header);

    auto *content = new QWidget;
    auto *content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(24, 20, 24, 20);
    content_layout->addWidget(m_page_area);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    root->addWidget(rule);

    auto *navigation = new QHBoxLayout;
    navigation->setContentsMargins(20, 10, 20, 10);
    m_back_button = new QPushButton(QStringLiteral("← 戻る"));
    m_skip_button = new QPushButton(QStringLiteral("スキップ"));
    m_next_button = new QPushButton(NEXT_TEXT);
    m_next_button->setObjectName(QStringLiteral("primaryBtn"));
    m_next_button->setDefault(true);
    navigation->addWidget(m_back_button);
    navigation->addStretch(1);
    navigation->addWidget(m_skip_button);
    // Apart, so that a hurried click meant for 次へ does not land on スキップ.
    navigation->addSpacing(24);
    navigation->addWidget(m_next_button);
    root->addLayout(navigation);

    connect(m_back_button, &QPushButton::clicked, this, &SetupWizard::on_back_requested);
    connect(m_skip_button, &QPushButton::clicked, this, &SetupWizard::on_skip_requested);
    connect(m_next_button, &QPushButton::clicked, this, &SetupWizard::on_next_requested);

    go_to(WELCOME_PAGE);
}

SetupWizard::~SetupWizard() = default;

void SetupWizard::go_to(int index)
{
    if (index < 0 || index >= m_pages.size())
        return;
    m_pages.at(m_current)->hide();
    m_current = index;
    m_pages.at(m_current)->show();
    update_chrome();
}

void SetupWizard::update_chrome()
{
    const int index = current_index();
    const int total = m_pages.size();
    SetupWizardPage *page = m_pages.at(index);
    m_title_label->setText(page->title());
    m_step_label->setText(QStringLiteral("ステップ %1 / %2").arg(index + 1).arg(total));
    for (int i = 0; i < total; ++i) {
        m_segment_bars.at(i)->setStyleSheet(
            QStringLiteral("background: %1; border: none;").arg(i <= index ? ACTIVE_BAR : INACTIVE_BAR));
        m_segment_labels.at(i)->setStyleSheet(
            QStringLiteral("color: %1; font-size: 9pt; background: transparent;")
                .arg(i == index ? CURRENT_SEGMENT_TEXT : OTHER_SEGMENT_TEXT));
    }
    m_back_button->setEnabled(index > 0);
    m_next_button->setText(index == total - 1 ? FINISH_TEXT : NEXT_TEXT);
    m_skip_button->setVisible(index == COMPANY_PAGE);
    if (page->on_enter)
        page->on_enter();
}

void SetupWizard::on_next_requested()
{
    const int index = current_index();
    SetupWizardPage *page = m_pages.at(index);
    if (page->on_leave_next && !page->on_leave_next())
        return;
    if (index == m_pages.size() - 1) {
        mark_completed();
        accept();
        return;
    }
    go_to(index + 1);
}

void SetupWizard::on_back_requested()
{
    go_to(current_index() - 1);
}

void SetupWizard::on_skip_requested()
{
    go_to(current_index() + 1);
}

void SetupWizard::done(int result)
{
    // accept() and reject() end here; a close event arriving meanwhile is part of that ending,
    // not the user closing the window.
    m_finishing = true;
    QDialog::done(result);
    m_finishing = false;
}

void SetupWizard::closeEvent(QCloseEvent *event)
{
    // Closing the window counts as having seen the wizard; Escape (a plain rejection) does not.
    if (!m_finishing)
        mark_completed();
    QDialog::closeEvent(event);
}

void SetupWizard::mark_completed()
{
    // Not being marked only means the wizard opens again at the next start.
    try {
        mark_setup_wizard_completed();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "setup_wizard: could not mark the wizard completed: %s\n", e.what());
    }
}

} // namespace orvane
