// What the product master page asks for, turned into database changes: saving a product from the
// form's JSON and deleting one after a question. The page is shown again
// after each.
#pragma once

#include "widgets/prompts.h"
#include "widgets/screen_service.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace orvane {

class ProductActions : public QObject
{
    Q_OBJECT
public:
    explicit ProductActions(ScreenService &screens, PromptsPtr prompts = standard_prompts(),
                            QObject *parent = nullptr);

public Q_SLOTS:
    // json: the form as an object with id (number or null), name, price, cost, unit and notes.
    void on_product_save_requested(const QString &json);
    void on_product_delete_requested(int product_id);

private:
    void save(const QString &json);
    void remove(std::int64_t product_id);

    // The product page anew, the product selected (loaded into its form).
    void show_page(std::optional<std::int64_t> selected_id);

    ScreenService &m_screens;
    PromptsPtr m_prompts;
};

} // namespace orvane
