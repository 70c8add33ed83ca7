// Pieces shared by the quote panel's source files: its texts and the small builders of its cards.
#pragma once

#include "widgets/widgets.h"

#include <QAbstractSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QVBoxLayout>

namespace orvane::quote_panel_parts {

inline const QString DEFAULT_UNIT = QStringLiteral("個");
inline const QString NO_SOURCE_TEXT = QStringLiteral("仕入先URL: (未取得)");
inline const QString ADD_TEXT = QStringLiteral("この商品を見積明細に追加");
inline const QString UPDATE_TEXT = QStringLiteral("変更を反映");
inline constexpr double FALLBACK_MARGIN_RATE = 20;
inline constexpr int SOURCE_LABEL_MAX_CHARS = 60;

// A pause in typing after which the draft is written to disk.
inline constexpr int KEEP_DELAY_MS = 800;

inline QLabel *make_caption(const QString &text, QWidget *parent)
{
    auto *label = plain_label(text, parent);
    label->setWordWrap(true);
    return label;
}

inline QPushButton *make_button(const QString &text, const QString &object_name, QSize size, QWidget *parent,
                                const QString &tooltip = {})
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    if (size.isValid())
        button->setFixedSize(size);
    if (!tooltip.isEmpty())
        button->setToolTip(tooltip);
    return button;
}

// A card of the pane: a frame starting with its round step number and bold title.
inline QVBoxLayout *make_card(QFrame *card, int step, const QString &title)
{
    card->setObjectName(QStringLiteral("card"));
    auto *layout = new QVBoxLayout(card);
    auto *heading = new QHBoxLayout;
    auto *number = plain_label(QString::number(step), card);
    number->setObjectName(QStringLiteral("stepNumber"));
    number->setFixedSize(20, 20);
    number->setAlignment(Qt::AlignCenter);
    auto *title_label = plain_label(title, card);
    title_label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px;"));
    heading->addWidget(number);
    heading->addWidget(title_label, 1);
    layout->addLayout(heading);
    return layout;
}

// Label, field (its own buttons hidden) and the two step buttons.
inline QHBoxLayout *make_number_row(const QString &label_text, QAbstractSpinBox *field, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    auto *label = plain_label(label_text, parent);
    label->setFixedWidth(80);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Let the field give way before the row outgrows the pane at its default width.
    field->setMinimumWidth(56);
    auto *down = make_button(QStringLiteral("－"), QStringLiteral("stepBtn"), QSize(26, 26), parent);
    auto *up = make_button(QStringLiteral("＋"), QStringLiteral("stepBtn"), QSize(26, 26), parent);
    QObject::connect(down, &QPushButton::clicked, field, &QAbstractSpinBox::stepDown);
    QObject::connect(up, &QPushButton::clicked, field, &QAbstractSpinBox::stepUp);
    row->addWidget(label);
    row->addWidget(field, 1);
    row->addWidget(down);
    row->addWidget(up);
    return row;
}

} // namespace orvane::quote_panel_parts
