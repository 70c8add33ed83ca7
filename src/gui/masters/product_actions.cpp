// The product master's save and delete.
#include "masters/product_actions.h"

#include "db/database.h"
#include "errors.h"
#include "screens/product_page.h"
#include "text/amount_input.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace orvane {

namespace {

const QString DEFAULT_UNIT = QStringLiteral("式");
// A fixed discount (会員割引 −1,000円) is a product with a price below zero; a cost never is.
constexpr AmountRange PRICE_RANGE{-MAX_INPUT_AMOUNT, MAX_INPUT_AMOUNT};

// The id of the form's product: a positive whole number, else none (a new product).
std::optional<std::int64_t> product_id_of(const QJsonValue &value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = static_cast<double>(value.toString().trimmed().toLongLong(&ok));
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number) || number < 1 || number != std::floor(number) || number > 9.0e15)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

// An amount field of the form as the page sends it: the text as typed (or a number). Empty reads as 0.
AmountInput amount_of(const QJsonValue &value, const QString &label, AmountRange range)
{
    const QString text = value.isDouble() ? QString::number(value.toDouble(), 'f', -1) : value.toString();
    const AmountInput read = parse_amount_input(text, label, AmountKind::Yen, range);
    if (read.ok() && !read.value)
        return {0.0, {}};
    return read;
}

} // namespace

ProductActions::ProductActions(ScreenService &screens, PromptsPtr prompts, QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
{
    m_screens.add_screen(screen_keys::PRODUCTS, [] { return render_product_page_html(); });
}

void ProductActions::on_product_save_requested(const QString &json)
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("保存エラー"), [&] { save(json); });
}

void ProductActions::on_product_delete_requested(int product_id)
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("削除エラー"), [&] { remove(product_id); });
}

void ProductActions::save(const QString &json)
{
    // Anything but an object reads as an empty form, which the name check refuses.
    const QJsonObject form = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString name = form.value(QLatin1String("name")).toString().trimmed();
    if (name.isEmpty()) {
        m_prompts->warning(m_screens.dialog_parent(), QStringLiteral("入力エラー"),
                           QStringLiteral("名称を入力してください。"));
        return;
    }
    const AmountInput price =
        amount_of(form.value(QLatin1String("price")), QStringLiteral("金額(円)"), PRICE_RANGE);
    const AmountInput cost = amount_of(form.value(QLatin1String("cost")), QStringLiteral("原価(円)"), {});
    for (const AmountInput *read : {&price, &cost}) {
        if (!read->ok()) {
            m_prompts->warning(m_screens.dialog_parent(), QStringLiteral("入力エラー"),
                               read->error + QStringLiteral("\n\n商品マスタは保存していません。"));
            return;
        }
    }
    const QString notes = form.value(QLatin1String("notes")).toString().trimmed();
    QString unit = form.value(QLatin1String("unit")).toString().trimmed();
    if (unit.isEmpty())
        unit = DEFAULT_UNIT;
    const TaxClass tax_class = tax_class_from_int(form.value(QLatin1String("tax_class")).toInteger());
    const std::optional<std::int64_t> id = product_id_of(form.value(QLatin1String("id")));

    // A product deleted meanwhile (from another tab of the page) would take the update without a
    // trace; the form's contents are stored as a new product instead of being lost.
    const std::int64_t saved_id = with_transaction([&](SQLite::Database &db) {
        if (id && get_product(db, *id)) {
            update_product(db, *id, name, *price.value, *cost.value, notes, unit, tax_class);
            return *id;
        }
        return create_product(db, name, *price.value, *cost.value, notes, unit, tax_class);
    });

    m_prompts->info(m_screens.dialog_parent(), QStringLiteral("保存完了"),
                    QStringLiteral("商品マスタを保存しました。"));
    show_page(saved_id);
}

void ProductActions::remove(std::int64_t product_id)
{
    if (!m_prompts->ask_yes_no(m_screens.dialog_parent(), QStringLiteral("削除確認"),
                               QStringLiteral("この商品マスタを削除しますか？")))
        return;
    delete_product(product_id);
    show_page(std::nullopt);
}

void ProductActions::show_page(std::optional<std::int64_t> selected_id)
{
    m_screens.show_page(screen_keys::PRODUCTS, render_product_page_html(selected_id));
}

} // namespace orvane
