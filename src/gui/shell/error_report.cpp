#include "shell/error_report.h"

#include "config/config.h"
#include "errors.h"
#include "text/text_length.h"
#include "widgets/widgets.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace orvane {

namespace error_report {

namespace {

Q_LOGGING_CATEGORY(lc_crash, "crash")

// The guard's state, written at install and by every error (from any thread).
struct State
{
    QMutex mutex;
    QString name = QStringLiteral("アプリ");
    QString version = QStringLiteral("?");
    QString last_crash_file;
};

State &state()
{
    static State s;
    return s;
}

std::terminate_handler s_previous_terminate = nullptr;
std::atomic<bool> s_terminating{false};

QString local_timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString type_name_of_current_exception()
{
#if defined(__GNUC__)
    if (const std::type_info *type = abi::__cxa_current_exception_type()) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type->name());
        std::free(demangled);
        return name;
    }
#endif
    return QStringLiteral("unknown exception");
}

void write_stderr(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    if (!bytes.endsWith('\n'))
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

void show_dialog(const QString &error_text, const QString &crash_file, const QString &environment)
{
    auto *dialog = new ErrorDialog(error_text, crash_file, environment);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Modal for the user, but not a nested event loop inside the event dispatch that failed.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
}

[[noreturn]] void on_terminate()
{
    // Errors that nothing can catch (before the application exists, or escaping a thread's own
    // code) end the process: record them first.
    if (!s_terminating.exchange(true)) {
        if (std::exception_ptr error = std::current_exception()) {
            const QString text = describe_exception(error);
            qCCritical(lc_crash).noquote() << QStringLiteral("未捕捉の例外:\n") + text;
            write_stderr(text);
            write_crash_file(text, environment_block());
        }
    }
    if (s_previous_terminate)
        s_previous_terminate();
    std::abort();
}

} // namespace

void install(const QString &app_name, const QString &app_version)
{
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        if (!app_name.isEmpty())
            s.name = app_name;
        if (!app_version.isEmpty())
            s.version = app_version;
    }
    const std::terminate_handler previous = std::set_terminate(on_terminate);
    if (previous != on_terminate)
        s_previous_terminate = previous;
}

QString app_name()
{
    QMutexLocker lock(&state().mutex);
    return state().name;
}

QString app_version()
{
    QMutexLocker lock(&state().mutex);
    return state().version;
}

QString environment_block()
{
    return QStringLiteral("アプリ: %1 v%2\n日時: %3\nOS: %4 (%5 %6)\nQt: %7 (実行中 %8)\n")
        .arg(app_name(), app_version(), local_timestamp(), QSysInfo::prettyProductName(),
             QSysInfo::kernelType(), QSysInfo::kernelVersion(), QStringLiteral(QT_VERSION_STR),
             QString::fromLatin1(qVersion()));
}

QString describe_exception(std::exception_ptr error, const QString &where)
{
    QString type;
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        type = type_name_of_current_exception();
        message = e.message();
    } catch (const std::exception &e) {
        type = type_name_of_current_exception();
        message = QString::fromUtf8(e.what());
    } catch (...) {
        type = type_name_of_current_exception();
    }
    QString text = message.isEmpty() ? type : type + QStringLiteral(": ") + message;
    if (!where.isEmpty())
        text += QStringLiteral("\n  発生場所: ") + where;
    return text;
}

QString write_crash_file(const QString &error_text, const QString &environment)
{
    QString name;
    QString version;
    {
        QMutexLocker lock(&state().mutex);
        name = state().name;
        version = state().version;
    }
    const QString home = QDir::homePath();
    const QStringList folders = {QDir(home).filePath(QStringLiteral("Desktop")), home, QDir::currentPath()};
    const QString entry = QStringLiteral("\n==== %1 (%2 v%3) ====\n").arg(local_timestamp(), name, version) +
                          environment + error_text + QLatin1Char('\n');
    const QByteArray bytes = entry.toUtf8();

    QMutexLocker lock(&state().mutex);
    for (const QString &folder : folders) {
        if (!QDir().mkpath(folder))
            continue;
        QFile file(QDir(folder).filePath(name + QStringLiteral("_エラー.txt")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            continue;
        if (file.write(bytes) != bytes.size() || !file.flush())
            continue;
        state().last_crash_file = QDir::toNativeSeparators(file.fileName());
        return state().last_crash_file;
    }
    state().last_crash_file.clear();
    return {};
}

QString last_crash_file()
{
    QMutexLocker lock(&state().mutex);
    return state().last_crash_file;
}

QString build_mailto(const QString &error_text)
{
    const QString rule(40, QLatin1Char('-'));
    QString body = QStringLiteral("Kestova サポート宛：下記のエラーが発生しました。\n"
                                  "（発生時の操作など、補足があればこの上に書き足してください）\n"
                                  "\n") +
                   rule + QLatin1Char('\n') + environment_block() + rule + QLatin1Char('\n') +
                   QStringLiteral("■ エラー内容\n");
    const QString trimmed = error_text.trimmed();
    const QString tail = last_chars(trimmed, MAIL_ERROR_MAX_CHARS);
    if (tail.size() < trimmed.size())
        body +=
            tail + QStringLiteral(
                       "\n（※ 本文が長いため冒頭を省略しています。全文は下記ファイルをご確認ください）\n");
    else
        body += trimmed;
    const QString crash_file = last_crash_file();
    if (!crash_file.isEmpty())
        body += QStringLiteral("\n\n全文の保存先: ") + crash_file;

    const QString subject = QStringLiteral("[%1 v%2] エラー報告").arg(app_name(), app_version());
    return QStringLiteral("mailto:") + config::SUPPORT_EMAIL + QStringLiteral("?subject=") +
           QString::fromLatin1(QUrl::toPercentEncoding(subject)) + QStringLiteral("&body=") +
           QString::fromLatin1(QUrl::toPercentEncoding(body));
}

void open_report_mail(const QString &error_text)
{
    try {
        const QUrl link = QUrl::fromEncoded(build_mailto(error_text).toUtf8(), QUrl::StrictMode);
        if (QDesktopServices::openUrl(link))
            return;
        qCWarning(lc_crash) << "報告メールのオープンに失敗";
    } catch (const std::exception &e) {
        qCWarning(lc_crash) << "報告メールのオープンに失敗" << e.what();
    }
}

void handle_error(const QString &error_text)
{
    QString environment;
    try {
        environment = environment_block();
        qCCritical(lc_crash).noquote() << QStringLiteral("未捕捉の例外:\n") + error_text;
        write_stderr(error_text);
    } catch (...) {
    }
    QString crash_file;
    try {
        crash_file = write_crash_file(error_text, environment);
    } catch (...) {
    }
    try {
        QCoreApplication *app = QCoreApplication::instance();
        if (!qobject_cast<QApplication *>(app))
            return;
        if (QThread::currentThread() == app->thread()) {
            show_dialog(error_text, crash_file, environment);
        } else {
            QMetaObject::invokeMethod(
                app,
                [=] {
                    try {
                        show_dialog(error_text, crash_file, environment);
                    } catch (const std::exception &e) {
                        write_stderr(QStringLiteral("error dialog failed: ") + QString::fromUtf8(e.what()));
                    }
                },
                Qt::QueuedConnection);
        }
    } catch (const std::exception &e) {
        write_stderr(QStringLiteral("error dialog failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        write_stderr(QStringLiteral("error dialog failed: unknown error"));
    }
}

ErrorDialog::ErrorDialog(const QString &error_text, const QString &crash_file, const QString &environment,
                         QWidget *parent)
    : QDialog(parent)
    , m_error_text(error_text)
    , m_environment(environment)
{
    setObjectName(QStringLiteral("errorDialog"));
    setWindowTitle(app_name() + QStringLiteral(" エラー"));
    resize(720, 440);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *intro =
        plain_label(QStringLiteral("予期しないエラーが発生しました。操作をやり直してください。\n"
                                   "繰り返す場合は、下の「メールで報告」から開発元へお送りください。\n"
                                   "同じ内容を次の場所にも保存しています：\n") +
                        (crash_file.isEmpty() ? QStringLiteral("ログファイル") : crash_file),
                    this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(intro);

    auto *details = new QPlainTextEdit(error_text, this);
    details->setReadOnly(true);
    layout->addWidget(details, 1);

    auto *buttons = new QHBoxLayout;
    auto *report = new QPushButton(QStringLiteral("メールで報告"), this);
    report->setObjectName(QStringLiteral("reportButton"));
    connect(report, &QPushButton::clicked, this, [this] { open_report_mail(m_error_text); });
    m_copy_button = new QPushButton(QStringLiteral("詳細をコピー"), this);
    m_copy_button->setObjectName(QStringLiteral("copyButton"));
    connect(m_copy_button, &QPushButton::clicked, this, &ErrorDialog::on_copy_requested);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(report);
    buttons->addWidget(m_copy_button);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

void ErrorDialog::on_copy_requested()
{
    QGuiApplication::clipboard()->setText(m_environment + m_error_text);
    m_copy_button->setText(QStringLiteral("コピーしました"));
}

} // namespace error_report

OrvaneApplication::OrvaneApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool OrvaneApplication::notify(QObject *receiver, QEvent *event)
{
    // Read before dispatch: the receiver may be gone once its handler has thrown.
    const char *receiver_class = receiver ? receiver->metaObject()->className() : "?";
    const int event_type = event ? int(event->type()) : 0;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const char *type_name = QMetaEnum::fromType<QEvent::Type>().valueToKey(event_type);
        const QString where =
            QStringLiteral("%1 がイベント %2 を処理中")
                .arg(QString::fromLatin1(receiver_class),
                     type_name ? QString::fromLatin1(type_name) : QString::number(event_type));
        QString text;
        try {
            text = error_report::describe_exception(std::current_exception(), where);
        } catch (...) {
            text = QStringLiteral("unknown exception\n  発生場所: ") + where;
        }
        error_report::handle_error(text);
        return false;
    }
}

} // namespace orvane
