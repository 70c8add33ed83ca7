// "手動で突合": the user pairs a purchase with any invoiced line that no purchase is matched to,
// also those the automatic rules never proposed. Tens of thousands of lines: the list is a model
// behind a filter proxy, so a keystroke re-filters without rebuilding any widget.
#pragma once

#include "db/records.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QSortFilterProxyModel>
#include <QStringMatcher>
#include <optional>
#include <vector>

class QLineEdit;
class QListView;

namespace orvane {

// The lines with their labels and search keys; the row after the last line is the entry shown
// when nothing matches.
class SalesLineListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int SEARCH_KEY_ROLE = Qt::UserRole + 1;
    static constexpr int PLACEHOLDER_ROLE = Qt::UserRole + 2;

    explicit SalesLineListModel(std::vector<SalesLine> lines, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const SalesLine *line(int row) const;
    int line_count() const { return static_cast<int>(m_lines.size()); }
    const QString &search_key(int row) const { return m_keys[static_cast<std::size_t>(row)]; }

private:
    std::vector<SalesLine> m_lines;
    std::vector<QString> m_labels;
    std::vector<QString> m_keys;
};

// Shows the lines whose key holds the query, or the placeholder alone when none does.
class SalesLineFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void set_query(const QString &text);

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex &source_parent) const override;

private:
    QString m_query;
    QStringMatcher m_matcher;
    bool m_placeholder = false;
};

class ManualMatchDialog : public QDialog
{
    Q_OBJECT
public:
    // Reads the unmatched lines itself.
    explicit ManualMatchDialog(const Purchase &purchase, QWidget *parent = nullptr);
    ManualMatchDialog(const Purchase &purchase, std::vector<SalesLine> lines, QWidget *parent = nullptr);

    // The line chosen when the dialog was accepted.
    std::optional<SalesLine> selected_item() const { return m_selected; }

    QLineEdit *search_field() const { return m_search; }
    QListView *list_view() const { return m_list; }
    SalesLineFilter *filter() const { return m_filter; }

private:
    void try_accept();

    SalesLineListModel *m_model = nullptr;
    SalesLineFilter *m_filter = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    std::optional<SalesLine> m_selected;
};

} // namespace orvane
