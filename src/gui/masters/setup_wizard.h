// The first-run setup wizard: welcome, the company details with bank account and seal image, and
// a closing summary. Shown at start until it has once been completed, and from the main menu.
#pragma once

#include "widgets/prompts.h"

#include <QDialog>
#include <QList>

class QCloseEvent;
class QFrame;
class QLabel;
class QPushButton;

namespace orvane {

class CompanyInfoFormWidget;
class SetupWizardPage;

class SetupWizard : public QDialog
{
    Q_OBJECT

public:
    static constexpr int WELCOME_PAGE = 0;
    static constexpr int COMPANY_PAGE = 1;
    static constexpr int DONE_PAGE = 2;

    explicit SetupWizard(QWidget *parent = nullptr, PromptsPtr prompts = standard_prompts());
    ~SetupWizard() override;

    // Shows the page of that index; other indexes are ignored.
    void go_to(int index);
    int current_index() const { return m_current; }
    int page_count() const { return m_pages.size(); }

    CompanyInfoFormWidget *company_form() const { return m_company_form; }
    QPushButton *back_button() const { return m_back_button; }
    QPushButton *skip_button() const { return m_skip_button; }
    QPushButton *next_button() const { return m_next_button; }
    QLabel *title_label() const { return m_title_label; }
    QLabel *step_label() const { return m_step_label; }
    QFrame *segment_bar(int index) const { return m_segment_bars.value(index); }
    QLabel *segment_label(int index) const { return m_segment_labels.value(index); }
    // The done page's company status and its "登録する" link.
    QLabel *company_status_label() const { return m_company_status_label; }
    QPushButton *register_company_button() const { return m_register_company_button; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void on_next_requested();
    void on_back_requested();
    void on_skip_requested();

private:
    void update_chrome();
    void mark_completed();

    QList<SetupWizardPage *> m_pages;
    QWidget *m_page_area = nullptr;
    int m_current = 0;
    PromptsPtr m_prompts;
    CompanyInfoFormWidget *m_company_form = nullptr;
    QLabel *m_title_label = nullptr;
    QLabel *m_step_label = nullptr;
    QList<QFrame *> m_segment_bars;
    QList<QLabel *> m_segment_labels;
    QPushButton *m_back_button = nullptr;
    QPushButton *m_skip_button = nullptr;
    QPushButton *m_next_button = nullptr;
    QLabel *m_company_status_label = nullptr;
    QPushButton *m_register_company_button = nullptr;
    bool m_finishing = false;
};

} // namespace orvane
