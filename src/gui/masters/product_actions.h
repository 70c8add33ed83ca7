// What the product master page asks for, turned into database changes: saving a product from the
// form's JSON and deleting one after a question. Owned by the main window, which is its host.
#pragma once

#include "widgets/prompts.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace orvane {

// The window side of the product actions.
class ProductActionsHost
{
public:
    virtual ~ProductActionsHost() = default;
    // The parent of every box.
    virtual QWidget *dialog_parent() = 0;
    // The product tab opened (or brought to front) and rendered afresh, with the product loaded
    // into the form, or none.
    virtual void show_product_page(std::optional<std::int64_t> selected_id) = 0;
};

class ProductActions : public QObject
{
    Q_OBJECT
public:
    explicit ProductActions(ProductActionsHost &host, PromptsPtr prompts = standard_prompts(),
                            QObject *parent = nullptr);

public Q_SLOTS:
    // json: the form as an object with id (number or null), name, price, cost, unit and notes.
    void on_product_save_requested(const QString &json);
    void on_product_delete_requested(int product_id);

private:
    void save(const QString &json);
    void remove(std::int64_t product_id);

    ProductActionsHost &m_host;
    PromptsPtr m_prompts;
};

} // namespace orvane
