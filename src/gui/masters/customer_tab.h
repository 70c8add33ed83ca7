// The customer master's tab: the lookup browser, the customer list and the edit form side by
// side, wired so that a click in the list loads the form and a saved form shows in the list.
#pragma once

#include <QWidget>

class QLabel;
class QSplitter;

namespace orvane {

class BrowserView;
class CustomerListPanel;
class CustomerPanel;

class CustomerTabWidget : public QWidget
{
    Q_OBJECT
public:
    // Takes the three panes as its children.
    CustomerTabWidget(BrowserView *browser, CustomerListPanel *list_panel, CustomerPanel *customer_panel,
                      QWidget *parent = nullptr);

    BrowserView *browser() const { return m_browser; }
    CustomerListPanel *list_panel() const { return m_list; }
    CustomerPanel *customer_panel() const { return m_form; }
    QSplitter *splitter() const { return m_splitter; }
    QLabel *browser_hint() const { return m_hint; }

private:
    BrowserView *m_browser = nullptr;
    CustomerListPanel *m_list = nullptr;
    CustomerPanel *m_form = nullptr;
    QSplitter *m_splitter = nullptr;
    QLabel *m_hint = nullptr;
};

} // namespace orvane
