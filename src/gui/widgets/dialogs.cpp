#include "widgets/dialogs.h"

#include "screens/app_stylesheet.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QList>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace orvane {

namespace {

QString &current_box_style()
{
    static QString style = build_message_box_stylesheet(DEFAULT_THEME, DEFAULT_FONT_SCALE);
    return style;
}

// Boxes scheduled or on show, and the loops waiting for them to be closed.
int g_boxes_open = 0;
QList<QEventLoop *> g_waiting;

void box_gone()
{
    if (--g_boxes_open > 0)
        return;
    for (QEventLoop *loop : std::as_const(g_waiting))
        loop->quit();
}

void show_deferred(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
                   std::function<void()> on_closed)
{
    QPointer<QWidget> guarded_parent(parent);
    const bool had_parent = parent != nullptr;
    ++g_boxes_open;
    QTimer::singleShot(0, qApp, [=] {
        // A parent closed in the meantime leaves the message still worth reading.
        QWidget *p = had_parent ? guarded_parent.data() : nullptr;
        auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, p);
        // Names in the texts come from web pages and records: shown as they read, never as markup.
        box->setTextFormat(Qt::PlainText);
        // Paths and prepared texts in these boxes are there to be copied.
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box->setStyleSheet(message_box_style());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(box, &QObject::destroyed, qApp, [] { box_gone(); });
        if (on_closed)
            QObject::connect(box, &QMessageBox::finished, qApp, [on_closed](int) { on_closed(); });
        box->show();
    });
}

} // namespace

void apply_app_theme(const QString &theme, const QString &font_scale_key)
{
    current_box_style() = build_message_box_stylesheet(theme, font_scale_key);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(build_app_stylesheet(theme, font_scale_key));
    // A box already open keeps the sheet it was given: give it the new one.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            box->setStyleSheet(current_box_style());
}

void wait_until_boxes_closed()
{
    if (g_boxes_open <= 0)
        return;
    QEventLoop loop;
    g_waiting.append(&loop);
    loop.exec();
    g_waiting.removeOne(&loop);
}

QString message_box_style()
{
    return current_box_style();
}

void show_info(QWidget *parent, const QString &title, const QString &text, std::function<void()> on_closed)
{
    show_deferred(QMessageBox::Information, parent, title, text, std::move(on_closed));
}

void show_warning(QWidget *parent, const QString &title, const QString &text)
{
    show_deferred(QMessageBox::Warning, parent, title, text, {});
}

QString default_save_dir()
{
    // A Desktop redirected elsewhere (cloud storage) is found where the platform says it is.
    for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation}) {
        const QString dir = QStandardPaths::writableLocation(location);
        if (!dir.isEmpty() && QFileInfo(dir).isDir())
            return dir;
    }
    return QDir::homePath();
}

namespace {

QString &last_dialog_dir()
{
    static QString dir;
    return dir;
}

} // namespace

QString dialog_start_dir()
{
    if (const QString &last = last_dialog_dir(); !last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString start_in(const QString &proposed)
{
    if (proposed.isEmpty())
        return dialog_start_dir();
    if (QDir::isAbsolutePath(proposed))
        return proposed;
    return QDir(dialog_start_dir()).filePath(proposed);
}

void remember_dialog_choice(const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    last_dialog_dir() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

QString default_save_path(const QString &file_name)
{
    return QDir(default_save_dir()).filePath(file_name);
}

} // namespace orvane
