#include "accounting/export_result_dialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace orvane {

ExportResultDialog::ExportResultDialog(QWidget *parent, int count, const QString &path,
                                       std::function<void(const QString &folder)> open_folder)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("出力完了"));
    setModal(true);
    setMinimumWidth(420);
    if (!open_folder)
        open_folder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    auto *layout = new QVBoxLayout(this);
    m_message = new QLabel(QStringLiteral("CSVを保存しました（%1件）。保存先:").arg(count), this);
    layout->addWidget(m_message);
    m_path = new QLabel(QDir::toNativeSeparators(path), this);
    m_path->setTextFormat(Qt::PlainText);
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_path);

    auto *buttons = new QHBoxLayout;
    m_open = new QPushButton(QStringLiteral("フォルダを開く"), this);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("primaryBtn"));
    close->setDefault(true);
    buttons->addWidget(m_open);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    const QString folder = QFileInfo(path).absolutePath();
    connect(m_open, &QPushButton::clicked, this, [open_folder, folder] { open_folder(folder); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace orvane
