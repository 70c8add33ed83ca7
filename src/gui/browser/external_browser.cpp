#include "browser/external_browser.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QProcess>
#include <QUrl>
#include <exception>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lc_external, "external_browser")

#ifdef Q_OS_WIN
// The command template of the browser the user chose for https, or empty.
QString default_browser_command(QString *error)
{
    const QSettings choice(
        QStringLiteral(
            "HKEY_CURRENT_"
            "USER\\Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice"),
        QSettings::NativeFormat);
    const QString prog_id = choice.value(QStringLiteral("ProgId")).toString();
    if (prog_id.isEmpty()) {
        *error = QStringLiteral("UserChoice\\ProgId がありません");
        return {};
    }
    const QSettings command(QStringLiteral("HKEY_CLASSES_ROOT\\%1\\shell\\open\\command").arg(prog_id),
                            QSettings::NativeFormat);
    const QString value = command.value(QStringLiteral("Default")).toString();
    if (value.isEmpty())
        *error = QStringLiteral("%1\\shell\\open\\command がありません").arg(prog_id);
    return value;
}
#endif

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
// How long the launcher may take to say whether it found a program. The desktop openers hand
// over and return at once; one that runs the mail program in the foreground is taken as success.
constexpr int LAUNCHER_WAIT_MS = 3000;

// Hands address to xdg-open and reads its exit status. QDesktopServices answers true as soon as
// xdg-open has started, even when it then finds no program ("no method available for opening"),
// which left the user told of a mail window that never came.
bool launch_with_xdg_open(const QString &address, QString *error)
{
    auto *process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({address});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        *error = process->errorString();
        delete process;
        return false;
    }
    if (!process->waitForFinished(LAUNCHER_WAIT_MS)) {
        // Still running: the mail program itself, most likely. The object is left without a parent
        // and deleted only when it ends, so closing the application does not kill that program.
        QObject::connect(process, &QProcess::readyReadStandardError, process,
                         [process] { process->readAllStandardError(); });
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (!ok)
        *error = QStringLiteral("xdg-open exit %1: %2")
                     .arg(process->exitCode())
                     .arg(QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
    delete process;
    return ok;
}
#endif

} // namespace

QString clean_browser_url(const QString &url)
{
    const QString trimmed = url.trimmed();
    const QUrl parsed(trimmed);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.authority().isEmpty())
        return {};
    QString out;
    out.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        const ushort code = c.unicode();
        if (code <= 0x20 || code == '"' || code == 0x7F)
            out += QStringLiteral("%%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString browser_command_line(const QString &command_template, const QString &clean_url)
{
    if (command_template.contains(QLatin1String("%1"))) {
        QString line = command_template;
        return line.replace(QLatin1String("%1"), clean_url);
    }
    return command_template + QStringLiteral(" \"") + clean_url + QLatin1Char('"');
}

bool open_in_default_browser(const QString &url)
{
    try {
        const QString clean = clean_browser_url(url);
        if (clean.isEmpty()) {
            qCWarning(lc_external).noquote()
                << QStringLiteral("http/https 以外のURLは開きません: %1").arg(url);
            return false;
        }
#ifdef Q_OS_WIN
        // The shell's "open" verb has reported success while no browser window opened, so the
        // browser chosen for https is started directly.
        QString error;
        const QString command = default_browser_command(&error);
        if (command.isEmpty()) {
            qCWarning(lc_external).noquote()
                << QStringLiteral("既定ブラウザのレジストリ解決に失敗: %1").arg(error);
        } else {
            QStringList args = QProcess::splitCommand(browser_command_line(command, clean));
            if (!args.isEmpty()) {
                const QString program = args.takeFirst();
                if (QProcess::startDetached(program, args))
                    return true;
            }
            qCWarning(lc_external).noquote() << QStringLiteral("既定ブラウザの起動に失敗: %1").arg(command);
        }
#endif
        return QDesktopServices::openUrl(QUrl(clean, QUrl::TolerantMode));
    } catch (const std::exception &e) {
        qCWarning(lc_external).noquote()
            << QStringLiteral("既定ブラウザの起動に失敗: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
}

QString build_mailto_compose_url(const QString &to, const QString &subject, const QString &body)
{
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(to, "/")) +
           QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
           QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body));
}

bool open_mailto_compose(const QString &to, const QString &subject, const QString &body)
{
    try {
        const QString link = build_mailto_compose_url(to, subject, body);
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        // Windows shows its own chooser when no mail program is set up; that counts as opened.
        if (QDesktopServices::openUrl(QUrl::fromEncoded(link.toLatin1(), QUrl::StrictMode)))
            return true;
        const QString error = link.left(200);
#else
        QString error;
        if (launch_with_xdg_open(link, &error))
            return true;
#endif
        qCWarning(lc_external).noquote() << QStringLiteral("既定のメールソフトの起動に失敗: %1").arg(error);
    } catch (const std::exception &e) {
        qCWarning(lc_external).noquote()
            << QStringLiteral("既定のメールソフトの起動に失敗: %1").arg(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace orvane
