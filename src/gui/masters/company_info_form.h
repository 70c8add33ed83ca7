// The native form of the company's own details, bank account and seal image that the documents
// print; it loads from and saves to the settings row.
#pragma once

#include "widgets/prompts.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

class CompanyInfoFormWidget : public QWidget
{
    Q_OBJECT

public:
    // Asks the user for an image file; returns an empty string when cancelled.
    using ImageChooser = std::function<QString(QWidget *parent)>;

    // The eleven text settings the form edits, in the order of its rows.
    static const QStringList TEXT_FIELDS;

    // Loads the stored values.
    explicit CompanyInfoFormWidget(QWidget *parent = nullptr, PromptsPtr prompts = standard_prompts());

    // Fills every field and the seal from the stored settings; drops an image picked but not saved.
    void load_from_db();

    // Why the form cannot be stored as it stands (a registration number that is not "T" and 13
    // digits), as a Japanese message; empty when it can.
    QString input_error() const;

    // Refuses with ValueError what input_error names, storing nothing. Otherwise stores the trimmed texts and
    // the seal, keeping every other setting. A picked image is copied into the assets folder only now, so the
    // stored seal stays as it was until the form is saved. Returns false when the picked image could not be
    // copied: the texts are stored all the same, the stored seal is kept and the picked image stays on the
    // form for another try. Database errors reach the caller.
    bool save_to_db();

    // The seal the form shows: a picked image not yet saved, else the seal path to store.
    QString seal_path() const;

    // The file dialog is replaceable so the form can be driven without a person.
    void set_image_chooser(ImageChooser chooser) { m_choose_image = std::move(chooser); }

    QLineEdit *field(const QString &key) const { return m_fields.value(key); }
    QLabel *seal_preview() const { return m_preview; }
    // The line under the registration number: the form expected or the check-digit result.
    QLabel *registration_status() const { return m_registration_status; }
    QPushButton *select_seal_button() const { return m_select_button; }
    QPushButton *remove_seal_button() const { return m_remove_button; }

private Q_SLOTS:
    void on_select_seal_requested();
    void on_remove_seal_requested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void update_preview();
    void update_registration_status();
    void align_label_columns();

    QMap<QString, QLineEdit *> m_fields;
    QList<QLabel *> m_labels;
    QLabel *m_registration_status = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_select_button = nullptr;
    QPushButton *m_remove_button = nullptr;
    ImageChooser m_choose_image;
    PromptsPtr m_prompts;
    QString m_seal_path;     // what save_to_db stores when no image is waiting to be copied
    QString m_picked_source; // an image picked on the form and not yet copied
};

// Copies an image into the assets folder as "seal" plus the source's extension (".png" without
// one), replacing a file of that name, and returns the copy's full path; an empty string when it
// could not be copied. A source that already is that copy is left as it is.
QString copy_seal_image(const QString &source);

} // namespace orvane
