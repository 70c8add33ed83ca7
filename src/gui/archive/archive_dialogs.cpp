// The archive screen's dialogs.
#include "archive/archive_dialogs.h"

#include "archive/archive_naming.h"
#include <QDir>

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace orvane {

namespace {

bool is_pdf_path(const QString &path)
{
    return QFileInfo(path).isFile() && path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

std::optional<std::int64_t> read_amount(const QString &text)
{
    QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    t.remove(u',');
    t.remove(u'円');
    t.remove(u'¥');
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok || v < 0)
        return std::nullopt;
    return v;
}

class PeriodDialog : public QDialog
{
public:
    explicit PeriodDialog(QWidget *parent)
        : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("税務調査用に書き出す"));
        auto *form = new QFormLayout;
        const QDate today = QDate::currentDate();
        m_from = new QDateEdit(QDate(today.year() - 1, 1, 1), this);
        m_to = new QDateEdit(QDate(today.year() - 1, 12, 31), this);
        for (QDateEdit *e : {m_from, m_to}) {
            e->setCalendarPopup(true);
            e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        }
        form->addRow(QStringLiteral("取引年月日（から）"), m_from);
        form->addRow(QStringLiteral("取引年月日（まで）"), m_to);
        auto *note = new QLabel(
            QStringLiteral("この期間に保管した書類のPDFと、索引（索引.csv、UTF-8）を1つのZIPにまとめます。"));
        note->setWordWrap(true);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("書き出す…"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            if (m_to->date() < m_from->date()) {
                QMessageBox::warning(this, QStringLiteral("期間"),
                                     QStringLiteral("終了日が開始日より前になっています。"));
                return;
            }
            accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *column = new QVBoxLayout(this);
        column->addWidget(note);
        column->addLayout(form);
        column->addWidget(buttons);
    }
    std::pair<QDate, QDate> period() const { return {m_from->date(), m_to->date()}; }

private:
    QDateEdit *m_from;
    QDateEdit *m_to;
};

QString event_line(const ArchiveEventRow &e)
{
    QString line =
        QString(e.occurred_at).replace(u'T', u' ') + QStringLiteral("　") + archive_event_label(e.event);
    if (!e.recipient.isEmpty())
        line += QStringLiteral("（宛先: %1）").arg(e.recipient);
    return line.toHtmlEscaped();
}

} // namespace

ReceivedDocumentDialog::ReceivedDocumentDialog(QWidget *parent, std::vector<ReceivedChoice> purchases)
    : QDialog(parent)
    , m_purchases(std::move(purchases))
{
    setWindowTitle(QStringLiteral("受領した書類を追加"));
    setAcceptDrops(true);
    m_file = new QLabel(QStringLiteral("ここにPDFをドロップするか、「ファイルを選ぶ」を押してください。"));
    m_file->setWordWrap(true);
    m_file->setMinimumHeight(48);
    m_file->setFrameShape(QFrame::StyledPanel);
    auto *choose = new QPushButton(QStringLiteral("ファイルを選ぶ…"));
    connect(choose, &QPushButton::clicked, this, &ReceivedDocumentDialog::on_choose_clicked);

    m_purchase = new QComboBox;
    m_purchase->addItem(QStringLiteral("（手で入力する）"));
    for (const ReceivedChoice &c : m_purchases)
        m_purchase->addItem(c.label);
    connect(m_purchase, &QComboBox::currentIndexChanged, this, &ReceivedDocumentDialog::on_purchase_chosen);
    m_date = new QDateEdit(QDate::currentDate());
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_amount = new QLineEdit;
    m_amount->setPlaceholderText(QStringLiteral("税込金額（例: 3,980）"));
    m_party = new QLineEdit;
    m_party->setPlaceholderText(QStringLiteral("発行元（お店・会社の名前）"));
    m_number = new QLineEdit;
    m_number->setPlaceholderText(QStringLiteral("注文番号・請求書番号など（任意）"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("仕入れから入力"), m_purchase);
    form->addRow(QStringLiteral("取引年月日"), m_date);
    form->addRow(QStringLiteral("取引金額"), m_amount);
    form->addRow(QStringLiteral("取引先"), m_party);
    form->addRow(QStringLiteral("番号"), m_number);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("保管する"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ReceivedDocumentDialog::on_accept_clicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_file);
    column->addWidget(choose, 0, Qt::AlignLeft);
    column->addLayout(form);
    column->addWidget(buttons);
    resize(520, sizeHint().height());
}

void ReceivedDocumentDialog::set_path(const QString &path)
{
    m_path = path;
    m_file->setText(QStringLiteral("PDF: %1").arg(QDir::toNativeSeparators(path)));
}

void ReceivedDocumentDialog::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && is_pdf_path(urls.first().toLocalFile()))
        event->acceptProposedAction();
}

void ReceivedDocumentDialog::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && is_pdf_path(urls.first().toLocalFile())) {
        set_path(urls.first().toLocalFile());
        event->acceptProposedAction();
    }
}

void ReceivedDocumentDialog::on_choose_clicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("受領したPDFを選択"), QString(),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        set_path(path);
}

void ReceivedDocumentDialog::on_purchase_chosen(int index)
{
    if (index <= 0 || index > static_cast<int>(m_purchases.size()))
        return;
    const ReceivedChoice &c = m_purchases[static_cast<size_t>(index - 1)];
    if (c.date.isValid())
        m_date->setDate(c.date);
    m_amount->setText(archive_amount_text(c.amount));
    m_party->setText(c.counterparty);
}

std::optional<ReceivedInput> ReceivedDocumentDialog::input(QString *error) const
{
    const auto fail = [&](const QString &text) -> std::optional<ReceivedInput> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (!is_pdf_path(m_path))
        return fail(QStringLiteral("保管するPDFを選んでください。"));
    const std::optional<std::int64_t> amount = read_amount(m_amount->text());
    if (!amount)
        return fail(QStringLiteral("取引金額を数字で入力してください（例: 3,980）。"));
    if (m_party->text().trimmed().isEmpty())
        return fail(QStringLiteral("取引先を入力してください。"));
    return ReceivedInput{m_path, m_date->date(), *amount, m_party->text().trimmed(),
                         m_number->text().trimmed()};
}

void ReceivedDocumentDialog::on_accept_clicked()
{
    QString error;
    if (!input(&error)) {
        QMessageBox::warning(this, QStringLiteral("受領した書類を追加"), error);
        return;
    }
    accept();
}

QString archive_history_html(const std::vector<ArchivedFile> &versions,
                             const std::vector<std::vector<ArchiveEventRow>> &events)
{
    QString h;
    for (size_t i = versions.size(); i-- > 0;) {
        const ArchivedFile &f = versions[i];
        h += QStringLiteral("<p><b>v%1</b>　%2　%3円　%4%5<br>")
                 .arg(f.version)
                 .arg(f.issue_date.toHtmlEscaped(), archive_amount_text(f.total),
                      f.counterparty.toHtmlEscaped(), f.late ? QStringLiteral("　［後日保存］") : QString());
        h += QStringLiteral("<a href=\"open:%1\">%2</a><br><small>SHA-256: %3</small><br>")
                 .arg(f.id)
                 .arg(f.file_name.toHtmlEscaped(), f.sha256);
        if (i < events.size()) {
            for (const ArchiveEventRow &e : events[i])
                h += QStringLiteral("・") + event_line(e) + QStringLiteral("<br>");
        }
        h += QStringLiteral("</p>");
    }
    return h;
}

ArchiveDialogs ArchiveDialogs::standard()
{
    ArchiveDialogs d;
    d.ask_period = [](QWidget *parent) -> std::optional<std::pair<QDate, QDate>> {
        PeriodDialog dialog(parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.period();
    };
    d.ask_received = [](QWidget *parent,
                        const std::vector<ReceivedChoice> &choices) -> std::optional<ReceivedInput> {
        ReceivedDocumentDialog dialog(parent, choices);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.input(nullptr);
    };
    d.show_history = [](QWidget *parent, const std::vector<ArchivedFile> &versions,
                        const std::vector<std::vector<ArchiveEventRow>> &events,
                        const std::function<void(std::int64_t)> &open) {
        QDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("版と履歴"));
        auto *view = new QTextBrowser(&dialog);
        view->setOpenLinks(false);
        // The window's theme may be dark: links in the colour of its highlight stay readable.
        QPalette palette = view->palette();
        palette.setColor(QPalette::Link, palette.color(QPalette::Highlight).lighter(150));
        view->setPalette(palette);
        view->setHtml(archive_history_html(versions, events));
        QObject::connect(view, &QTextBrowser::anchorClicked, &dialog, [open](const QUrl &url) {
            const QString s = url.toString();
            if (s.startsWith(QStringLiteral("open:")))
                open(s.mid(5).toLongLong());
        });
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto *column = new QVBoxLayout(&dialog);
        column->addWidget(view);
        column->addWidget(buttons);
        dialog.resize(640, 420);
        dialog.exec();
    };
    d.show_report = [](QWidget *parent, const QString &title, const QString &text, bool warning) {
        QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, title,
                        text.section(u'\n', 0, 0), QMessageBox::Ok, parent);
        if (text.contains(u'\n'))
            box.setDetailedText(text.section(u'\n', 1));
        box.exec();
    };
    return d;
}

} // namespace orvane
