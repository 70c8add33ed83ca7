#include "documents/draft_store.h"

#include "config/config.h"
#include "db/quotes.h"
#include "errors.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace orvane {

namespace {

constexpr int FORMAT_VERSION = 1;

QJsonValue optional_id(const std::optional<std::int64_t> &id)
{
    return id ? QJsonValue(static_cast<qint64>(*id)) : QJsonValue(QJsonValue::Null);
}

std::optional<std::int64_t> read_optional_id(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return static_cast<std::int64_t>(value.toInteger());
}

QJsonObject item_to_json(const LineItem &item)
{
    return QJsonObject{
        {QStringLiteral("id"), static_cast<qint64>(item.id)},
        {QStringLiteral("quote_id"), static_cast<qint64>(item.quote_id)},
        {QStringLiteral("product_name"), item.product_name},
        {QStringLiteral("product_detail"), item.product_detail},
        {QStringLiteral("source_url"), item.source_url},
        {QStringLiteral("unit_price"), item.unit_price},
        {QStringLiteral("quantity"), static_cast<qint64>(item.quantity)},
        {QStringLiteral("unit"), item.unit},
        {QStringLiteral("margin_rate"), item.margin_rate},
        {QStringLiteral("round_unit"), static_cast<qint64>(item.round_unit)},
        {QStringLiteral("round_mode"), item.round_mode},
        {QStringLiteral("sale_price"), item.sale_price},
        {QStringLiteral("fetched_at"), item.fetched_at},
        {QStringLiteral("tax_included"), item.tax_included},
        {QStringLiteral("tax_class"), static_cast<qint64>(tax_class_to_int(item.tax_class))},
        {QStringLiteral("shop_name"), item.shop_name},
        {QStringLiteral("invoice_number"), item.invoice_number},
        {QStringLiteral("inventory_mirror_id"), optional_id(item.inventory_mirror_id)},
    };
}

LineItem item_from_json(const QJsonObject &o)
{
    LineItem item;
    item.id = o.value(QStringLiteral("id")).toInteger();
    item.quote_id = o.value(QStringLiteral("quote_id")).toInteger();
    item.product_name = o.value(QStringLiteral("product_name")).toString();
    item.product_detail = o.value(QStringLiteral("product_detail")).toString();
    item.source_url = o.value(QStringLiteral("source_url")).toString();
    item.unit_price = o.value(QStringLiteral("unit_price")).toDouble();
    item.quantity = o.value(QStringLiteral("quantity")).toInteger(1);
    item.unit = o.value(QStringLiteral("unit")).toString(item.unit);
    item.margin_rate = o.value(QStringLiteral("margin_rate")).toDouble();
    item.round_unit = o.value(QStringLiteral("round_unit")).toInteger(1);
    item.round_mode = o.value(QStringLiteral("round_mode")).toString(item.round_mode);
    item.sale_price = o.value(QStringLiteral("sale_price")).toDouble();
    item.fetched_at = o.value(QStringLiteral("fetched_at")).toString();
    item.tax_included = o.value(QStringLiteral("tax_included")).toBool();
    item.tax_class = tax_class_from_int(o.value(QStringLiteral("tax_class")).toInteger());
    item.shop_name = o.value(QStringLiteral("shop_name")).toString();
    item.invoice_number = o.value(QStringLiteral("invoice_number")).toString();
    item.inventory_mirror_id = read_optional_id(o.value(QStringLiteral("inventory_mirror_id")));
    return item;
}

QJsonObject form_to_json(const KeptProductForm &form)
{
    return QJsonObject{
        {QStringLiteral("name"), form.name},
        {QStringLiteral("shop_name"), form.shop_name},
        {QStringLiteral("detail"), form.detail},
        {QStringLiteral("source_url"), form.source_url},
        {QStringLiteral("cost"), form.cost},
        {QStringLiteral("quantity"), static_cast<qint64>(form.quantity)},
        {QStringLiteral("unit"), form.unit},
        {QStringLiteral("margin_rate"), form.margin_rate},
        {QStringLiteral("round_unit"), static_cast<qint64>(form.round_unit)},
        {QStringLiteral("round_mode"), form.round_mode},
        {QStringLiteral("tax_included"), form.tax_included},
        {QStringLiteral("tax_class"), static_cast<qint64>(tax_class_to_int(form.tax_class))},
        {QStringLiteral("sale_price"), form.sale_price},
        {QStringLiteral("inventory_mirror_id"), optional_id(form.inventory_mirror_id)},
        {QStringLiteral("invoice_number"), form.invoice_number},
    };
}

KeptProductForm form_from_json(const QJsonObject &o)
{
    KeptProductForm form;
    form.name = o.value(QStringLiteral("name")).toString();
    form.shop_name = o.value(QStringLiteral("shop_name")).toString();
    form.detail = o.value(QStringLiteral("detail")).toString();
    form.source_url = o.value(QStringLiteral("source_url")).toString();
    form.cost = o.value(QStringLiteral("cost")).toDouble();
    form.quantity = o.value(QStringLiteral("quantity")).toInteger(1);
    form.unit = o.value(QStringLiteral("unit")).toString();
    form.margin_rate = o.value(QStringLiteral("margin_rate")).toDouble();
    form.round_unit = o.value(QStringLiteral("round_unit")).toInteger(10);
    form.round_mode = o.value(QStringLiteral("round_mode")).toString(form.round_mode);
    form.tax_included = o.value(QStringLiteral("tax_included")).toBool();
    form.tax_class = tax_class_from_int(o.value(QStringLiteral("tax_class")).toInteger());
    form.sale_price = o.value(QStringLiteral("sale_price")).toDouble();
    form.inventory_mirror_id = read_optional_id(o.value(QStringLiteral("inventory_mirror_id")));
    form.invoice_number = o.value(QStringLiteral("invoice_number")).toString();
    return form;
}

bool form_is_empty(const KeptProductForm &f)
{
    return f.name.trimmed().isEmpty() && f.shop_name.trimmed().isEmpty() && f.detail.trimmed().isEmpty() &&
           f.source_url.isEmpty() && f.cost == 0;
}

bool same_header(const KeptDraft &draft, const Quote &quote)
{
    const QString honorific = draft.honorific.isEmpty() ? QStringLiteral("御中") : draft.honorific;
    return draft.customer_name.trimmed() == quote.customer_name.trimmed() &&
           draft.project_name.trimmed() == quote.project_name.trimmed() &&
           draft.notes.trimmed() == quote.notes.trimmed() && honorific == quote.honorific;
}

bool same_line(const LineItem &a, const LineItem &b)
{
    return a.product_name == b.product_name && a.product_detail == b.product_detail &&
           a.source_url == b.source_url && a.unit_price == b.unit_price && a.quantity == b.quantity &&
           a.unit == b.unit && a.margin_rate == b.margin_rate && a.round_unit == b.round_unit &&
           a.round_mode == b.round_mode && a.sale_price == b.sale_price && a.tax_included == b.tax_included &&
           a.shop_name.trimmed() == b.shop_name.trimmed() && a.invoice_number == b.invoice_number &&
           a.inventory_mirror_id == b.inventory_mirror_id;
}

} // namespace

bool kept_draft_is_empty(const KeptDraft &draft)
{
    return draft.items.empty() && draft.customer_name.trimmed().isEmpty() &&
           draft.project_name.trimmed().isEmpty() && draft.notes.trimmed().isEmpty() &&
           !draft.current_quote_id && draft.merged_ids.isEmpty() && form_is_empty(draft.form);
}

bool kept_draft_matches_saved(const KeptDraft &draft)
{
    if (!form_is_empty(draft.form) || !draft.merged_ids.isEmpty())
        return false;
    try {
        if (draft.current_quote_id) {
            const std::optional<Quote> stored = get_quote(*draft.current_quote_id);
            if (!stored || !same_header(draft, *stored) || stored->document_type != draft.document_type)
                return false;
            const std::vector<LineItem> lines = list_quote_items(*draft.current_quote_id);
            return std::equal(lines.begin(), lines.end(), draft.items.begin(), draft.items.end(), same_line);
        }
        if (!draft.items.empty() || !draft.last_saved_quote_id)
            return false;
        const std::optional<Quote> saved = get_quote(*draft.last_saved_quote_id);
        return saved && same_header(draft, *saved);
    } catch (const std::exception &) {
        return false;
    }
}

QString kept_draft_path()
{
    return QDir(config::data_dir()).filePath(QStringLiteral("unsaved_draft.json"));
}

QByteArray kept_draft_to_json(const KeptDraft &draft)
{
    QJsonArray items;
    for (const LineItem &item : draft.items)
        items.append(item_to_json(item));
    QJsonArray merged;
    for (std::int64_t id : draft.merged_ids)
        merged.append(static_cast<qint64>(id));
    const QJsonObject root{
        {QStringLiteral("format"), FORMAT_VERSION},
        {QStringLiteral("document_type"), draft.document_type},
        {QStringLiteral("customer_name"), draft.customer_name},
        {QStringLiteral("honorific"), draft.honorific},
        {QStringLiteral("register_customer"), draft.register_customer},
        {QStringLiteral("project_name"), draft.project_name},
        {QStringLiteral("notes"), draft.notes},
        {QStringLiteral("date"), draft.date},
        {QStringLiteral("deadline"), draft.deadline},
        {QStringLiteral("tax_rounding"),
         draft.tax_rounding ? QJsonValue(*draft.tax_rounding) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("current_quote_id"), optional_id(draft.current_quote_id)},
        {QStringLiteral("merged_ids"), merged},
        {QStringLiteral("last_saved_quote_id"), optional_id(draft.last_saved_quote_id)},
        {QStringLiteral("form"), form_to_json(draft.form)},
        {QStringLiteral("items"), items},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<KeptDraft> kept_draft_from_json(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toInt() != FORMAT_VERSION ||
        !root.value(QStringLiteral("items")).isArray())
        return std::nullopt;
    KeptDraft draft;
    draft.document_type = root.value(QStringLiteral("document_type")).toString();
    draft.customer_name = root.value(QStringLiteral("customer_name")).toString();
    draft.honorific = root.value(QStringLiteral("honorific")).toString();
    draft.register_customer = root.value(QStringLiteral("register_customer")).toBool();
    draft.project_name = root.value(QStringLiteral("project_name")).toString();
    draft.notes = root.value(QStringLiteral("notes")).toString();
    draft.date = root.value(QStringLiteral("date")).toString();
    draft.deadline = root.value(QStringLiteral("deadline")).toString();
    if (const QJsonValue rounding = root.value(QStringLiteral("tax_rounding")); rounding.isString())
        draft.tax_rounding = rounding.toString();
    draft.current_quote_id = read_optional_id(root.value(QStringLiteral("current_quote_id")));
    for (const QJsonValue &id : root.value(QStringLiteral("merged_ids")).toArray())
        if (id.isDouble())
            draft.merged_ids.append(id.toInteger());
    draft.last_saved_quote_id = read_optional_id(root.value(QStringLiteral("last_saved_quote_id")));
    draft.form = form_from_json(root.value(QStringLiteral("form")).toObject());
    for (const QJsonValue &item : root.value(QStringLiteral("items")).toArray()) {
        if (!item.isObject())
            return std::nullopt;
        draft.items.push_back(item_from_json(item.toObject()));
    }
    return draft;
}

void keep_draft(const KeptDraft &draft)
{
    if (kept_draft_is_empty(draft)) {
        remove_kept_draft();
        return;
    }
    const QString path = kept_draft_path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole or not at all: a crash while writing leaves the previous draft.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(kept_draft_to_json(draft)) < 0 || !file.commit())
        throw Error(QStringLiteral("下書きを保存できませんでした: %1").arg(file.errorString()));
}

std::optional<KeptDraft> read_kept_draft()
{
    QFile file(kept_draft_path());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<KeptDraft> draft = kept_draft_from_json(file.read(4 * 1024 * 1024));
    if (draft && kept_draft_is_empty(*draft))
        return std::nullopt;
    return draft;
}

void remove_kept_draft()
{
    QFile::remove(kept_draft_path());
}

} // namespace orvane
