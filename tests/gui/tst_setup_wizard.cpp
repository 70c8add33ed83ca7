// The setup wizard driven through its buttons, and the company form's saving of texts and seal.
#include "masters/company_info_form.h"
#include "db/database.h"
#include "db/masters.h"
#include "errors.h"
#include "masters/setup_wizard.h"
#include "recording_prompts.h"
#include "testutil.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

const QString BLUE = QStringLiteral("#3b82f6");

void write_image(const QString &path, Qt::GlobalColor colour)
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(image.save(path, "PNG"));
}

QRgb pixel_of(const QString &path)
{
    QImage image;
    return image.load(path) ? image.pixel(0, 0) : 0;
}

} // namespace

class TestSetupWizard : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Sandbox> m_sandbox;
    Settings m_other_settings;
    // The warnings of the wizard and its form.
    std::shared_ptr<test::RecordingPrompts> m_prompts;

    // The texts of the boxes shown since the last call.
    QStringList take_message_boxes()
    {
        QStringList texts;
        for (const test::Shown &box : std::exchange(m_prompts->boxes, {}))
            texts << box.text;
        return texts;
    }

    QString seal_copy(const QString &name) const { return QDir(config::assets_dir()).filePath(name); }

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        m_prompts = std::make_shared<test::RecordingPrompts>();
        init_db();
        m_other_settings = {
            {QStringLiteral("theme"), QStringLiteral("white")},
            {QStringLiteral("font_scale"), QStringLiteral("115")},
            {QStringLiteral("default_margin_rate"), QStringLiteral("25")},
            {QStringLiteral("email_subject_template"), QStringLiteral("件名 {subject}")},
            {QStringLiteral("email_body_template"), QStringLiteral("本文")},
            {QStringLiteral("fax_cover_subject_template"), QStringLiteral("FAX件名")},
            {QStringLiteral("fax_cover_message_template"), QStringLiteral("FAX本文")},
            {QStringLiteral("backup_dir"), m_sandbox->path(QStringLiteral("my_backups"))},
        };
    }
    void cleanup() { m_sandbox.reset(); }

    void chrome_follows_page_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("back_enabled");
        QTest::addColumn<bool>("skip_shown");
        QTest::addColumn<QString>("next_text");
        QTest::newRow("welcome") << 0 << QStringLiteral("ようこそ") << false << false
                                 << QStringLiteral("次へ →");
        QTest::newRow("company") << 1 << QStringLiteral("自社情報") << true << true
                                 << QStringLiteral("次へ →");
        QTest::newRow("done") << 2 << QStringLiteral("完了") << true << false << QStringLiteral("完了");
    }
    void chrome_follows_page()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(bool, back_enabled);
        QFETCH(bool, skip_shown);
        QFETCH(QString, next_text);

        SetupWizard wizard(nullptr, m_prompts);
        wizard.show();
        QCOMPARE(wizard.windowTitle(), QStringLiteral("初期設定ウィザード — Orvane"));
        QCOMPARE(wizard.current_index(), 0);
        QCOMPARE(wizard.page_count(), 3);
        wizard.go_to(index);
        wizard.go_to(3); // out of range: ignored
        wizard.go_to(-1);
        QCOMPARE(wizard.current_index(), index);
        QCOMPARE(wizard.title_label()->text(), title);
        QCOMPARE(wizard.step_label()->text(), QStringLiteral("ステップ %1 / 3").arg(index + 1));
        QCOMPARE(wizard.back_button()->isEnabled(), back_enabled);
        QCOMPARE(wizard.skip_button()->isVisible(), skip_shown);
        QCOMPARE(wizard.next_button()->text(), next_text);
        QVERIFY(wizard.next_button()->isDefault());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(wizard.segment_bar(i)->styleSheet().contains(BLUE), i <= index);
            QCOMPARE(wizard.segment_label(i)->styleSheet().contains(QStringLiteral("#e6e8ec")), i == index);
        }
    }

    void finishing_saves_company_and_marks_completed()
    {
        save_settings(m_other_settings);
        SetupWizard wizard(nullptr, m_prompts);
        wizard.show();
        wizard.next_button()->click();
        QCOMPARE(wizard.current_index(), 1);
        CompanyInfoFormWidget *form = wizard.company_form();
        const QString number_key = QStringLiteral("invoice_registration_number");
        for (const QString &key : CompanyInfoFormWidget::TEXT_FIELDS)
            form->field(key)->setText(QStringLiteral("  ") + key + QStringLiteral("値 "));
        form->field(number_key)->setText(QStringLiteral(" ｔ7123-4567-8901-2 "));
        QVERIFY(!is_setup_wizard_completed());

        wizard.next_button()->click();
        QCOMPARE(wizard.current_index(), 2);
        const Settings stored = get_settings();
        for (const QString &key : CompanyInfoFormWidget::TEXT_FIELDS)
            if (key != number_key)
                QCOMPARE(stored.value(key), key + QStringLiteral("値"));
        // Stored in the form the documents print.
        QCOMPARE(stored.value(number_key), QStringLiteral("T7123456789012"));
        for (auto it = m_other_settings.cbegin(); it != m_other_settings.cend(); ++it)
            QCOMPARE(stored.value(it.key()), it.value());
        QCOMPARE(wizard.company_status_label()->text(), QStringLiteral("company_name値"));
        QVERIFY(wizard.company_status_label()->styleSheet().contains(QStringLiteral("#4ade80")));
        QVERIFY(!wizard.register_company_button()->isVisible());
        QVERIFY(!is_setup_wizard_completed()); // only "完了" finishes

        wizard.next_button()->click();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QVERIFY(!wizard.isVisible());
        QVERIFY(is_setup_wizard_completed());
        QCOMPARE(get_settings().value(QStringLiteral("theme")), QStringLiteral("white"));
    }

    void registration_number_not_t_and_13_digits_is_refused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("too short") << "T123";
        QTest::newRow("fourteen digits") << "T12345678901234";
        QTest::newRow("letters") << "未登録";
    }
    void registration_number_not_t_and_13_digits_is_refused()
    {
        QFETCH(QString, typed);
        SetupWizard wizard(nullptr, m_prompts);
        wizard.show();
        wizard.next_button()->click();
        CompanyInfoFormWidget *form = wizard.company_form();
        form->field(QStringLiteral("company_name"))->setText(QStringLiteral("株式会社テスト"));
        form->field(QStringLiteral("invoice_registration_number"))->setText(typed);
        QCOMPARE(form->registration_status()->text(), QStringLiteral("登録番号は「T」＋13桁の数字です。"));
        wizard.next_button()->click();
        QCOMPARE(wizard.current_index(), 1); // stays on the form
        const QStringList texts = take_message_boxes();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].contains(QStringLiteral("「T」＋13桁")), qPrintable(texts[0]));
        // Nothing of the form was stored.
        QCOMPARE(get_settings().value(QStringLiteral("company_name")), QString());
        QCOMPARE(get_settings().value(QStringLiteral("invoice_registration_number")), QString());
        QVERIFY_THROWS_EXCEPTION(ValueError, form->save_to_db());
    }

    void registration_status_tells_the_check_digit()
    {
        SetupWizard wizard(nullptr, m_prompts);
        wizard.show();
        wizard.next_button()->click();
        CompanyInfoFormWidget *form = wizard.company_form();
        QLineEdit *number = form->field(QStringLiteral("invoice_registration_number"));
        QVERIFY(!form->registration_status()->isVisible());
        number->setText(QStringLiteral("T7123456789012"));
        QVERIFY(form->registration_status()->isVisible());
        QVERIFY(form->registration_status()->text().contains(QStringLiteral("法人番号として整合")));
        number->setText(QStringLiteral("T1234567890123"));
        QVERIFY(form->registration_status()->text().contains(QStringLiteral("個人事業主の番号など")));
    }

    void fields_of_both_groups_line_up()
    {
        SetupWizard wizard(nullptr, m_prompts);
        wizard.show();
        wizard.next_button()->click();
        CompanyInfoFormWidget *form = wizard.company_form();
        QTRY_VERIFY(form->isVisible());
        // "インボイス登録番号" of the company group is far longer than "銀行名" of the bank group.
        const auto x_of = [&](const char *key) {
            return form->field(QString::fromLatin1(key))->mapTo(form, QPoint()).x();
        };
        QTRY_COMPARE(x_of("bank_name"), x_of("invoice_registration_number"));
        QCOMPARE(x_of("company_name"), x_of("invoice_registration_number"));
        QCOMPARE(x_of("account_holder"), x_of("invoice_registration_number"));
    }

    void next_without_typing_stores_empty_fields()
    {
        SetupWizard wizard(nullptr, m_prompts);
        wizard.show();
        wizard.next_button()->click();
        wizard.next_button()->click();
        const Settings stored = get_settings();
        for (const QString &key : CompanyInfoFormWidget::TEXT_FIELDS)
            QVERIFY2(stored.value(key).isEmpty(), qPrintable(key));
        QCOMPARE(wizard.company_status_label()->text(), QStringLiteral("未登録"));
        QVERIFY(wizard.company_status_label()->styleSheet().contains(QStringLiteral("#f0b429")));
        QVERIFY(wizard.register_company_button()->isVisible());
        wizard.next_button()->click();
        QVERIFY(is_setup_wizard_completed());
    }

    void skip_and_back_store_nothing_and_keep_edits()
    {
        Settings before = m_other_settings;
        before.insert(QStringLiteral("company_name"), QStringLiteral("旧社名"));
        save_settings(before);

        SetupWizard wizard(nullptr, m_prompts);
        wizard.show();
        wizard.next_button()->click();
        QLineEdit *name = wizard.company_form()->field(QStringLiteral("company_name"));
        QCOMPARE(name->text(), QStringLiteral("旧社名"));
        name->setText(QStringLiteral("新社名"));

        wizard.back_button()->click();
        QCOMPARE(wizard.current_index(), 0);
        QCOMPARE(get_settings().value(QStringLiteral("company_name")), QStringLiteral("旧社名"));
        wizard.next_button()->click();
        QCOMPARE(name->text(), QStringLiteral("新社名"));

        wizard.skip_button()->click();
        QCOMPARE(wizard.current_index(), 2);
        QCOMPARE(get_settings().value(QStringLiteral("company_name")), QStringLiteral("旧社名"));
        QCOMPARE(wizard.company_status_label()->text(), QStringLiteral("旧社名"));

        // Back on the company page through the done page's link, and saved this time.
        wizard.register_company_button()->click();
        QCOMPARE(wizard.current_index(), 1);
        QCOMPARE(name->text(), QStringLiteral("新社名"));
        wizard.next_button()->click();
        QCOMPARE(wizard.current_index(), 2);
        QCOMPARE(wizard.company_status_label()->text(), QStringLiteral("新社名"));
        QCOMPARE(get_settings().value(QStringLiteral("theme")), QStringLiteral("white"));
    }

    void leaving_early_data()
    {
        QTest::addColumn<bool>("by_close_button");
        QTest::newRow("close button marks completed") << true;
        QTest::newRow("escape does not") << false;
    }
    void leaving_early()
    {
        QFETCH(bool, by_close_button);
        SetupWizard wizard(nullptr, m_prompts);
        wizard.show();
        wizard.next_button()->click();
        wizard.company_form()->field(QStringLiteral("company_name"))->setText(QStringLiteral("未保存"));
        if (by_close_button)
            wizard.close();
        else
            QTest::keyClick(&wizard, Qt::Key_Escape);
        QVERIFY(!wizard.isVisible());
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        QCOMPARE(is_setup_wizard_completed(), by_close_button);
        QVERIFY(get_settings().value(QStringLiteral("company_name")).isEmpty());
    }

    void seal_copied_only_when_saved_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("copy");
        QTest::newRow("png") << QStringLiteral("印鑑.png") << QStringLiteral("seal.png");
        QTest::newRow("extension kept as written")
            << QStringLiteral("stamp.PNG") << QStringLiteral("seal.PNG");
        QTest::newRow("jpeg") << QStringLiteral("stamp.v2.jpeg") << QStringLiteral("seal.jpeg");
        QTest::newRow("no extension") << QStringLiteral("stamp") << QStringLiteral("seal.png");
    }
    void seal_copied_only_when_saved()
    {
        QFETCH(QString, picked);
        QFETCH(QString, copy);
        // A stored seal the new copy may replace.
        const QString stored = seal_copy(copy);
        write_image(stored, Qt::red);
        Settings before = m_other_settings;
        before.insert(QStringLiteral("seal_image_path"), stored);
        save_settings(before);
        const QString source = m_sandbox->path(QStringLiteral("pictures/") + picked);
        write_image(source, Qt::blue);

        SetupWizard wizard(nullptr, m_prompts);
        wizard.show();
        wizard.next_button()->click();
        CompanyInfoFormWidget *form = wizard.company_form();
        QCOMPARE(form->seal_path(), stored);
        form->set_image_chooser([&](QWidget *) { return source; });
        form->select_seal_button()->click();
        QCOMPARE(form->seal_path(), source);
        QCOMPARE(form->seal_preview()->pixmap().height(), 90);

        // Skipping leaves the stored seal and its file as they were.
        wizard.skip_button()->click();
        QCOMPARE(get_settings().value(QStringLiteral("seal_image_path")), stored);
        QCOMPARE(pixel_of(stored), QColor(Qt::red).rgb());

        wizard.back_button()->click();
        wizard.next_button()->click();
        QCOMPARE(get_settings().value(QStringLiteral("seal_image_path")), stored);
        QCOMPARE(form->seal_path(), stored);
        QCOMPARE(pixel_of(stored), QColor(Qt::blue).rgb());
        QVERIFY(QFile::exists(source));
        QCOMPARE(get_settings().value(QStringLiteral("backup_dir")),
                 m_other_settings.value(QStringLiteral("backup_dir")));
        QVERIFY(take_message_boxes().isEmpty());
    }

    void picking_the_stored_copy_keeps_it()
    {
        const QString stored = seal_copy(QStringLiteral("seal.png"));
        write_image(stored, Qt::green);
        save_settings({{QStringLiteral("seal_image_path"), stored}});
        CompanyInfoFormWidget form(nullptr, m_prompts);
        form.set_image_chooser([&](QWidget *) { return stored; });
        form.select_seal_button()->click();
        QVERIFY(form.save_to_db());
        QCOMPARE(get_settings().value(QStringLiteral("seal_image_path")), stored);
        QCOMPARE(pixel_of(stored), QColor(Qt::green).rgb());
    }

    void remove_cancel_and_missing_file()
    {
        const QString stored = seal_copy(QStringLiteral("seal.png"));
        write_image(stored, Qt::green);
        save_settings({{QStringLiteral("seal_image_path"), stored}});
        CompanyInfoFormWidget form(nullptr, m_prompts);
        QVERIFY(!form.seal_preview()->pixmap().isNull());

        form.set_image_chooser([](QWidget *) { return QString(); });
        form.select_seal_button()->click();
        QCOMPARE(form.seal_path(), stored);

        form.remove_seal_button()->click();
        QVERIFY(form.seal_path().isEmpty());
        QCOMPARE(form.seal_preview()->text(), QStringLiteral("未設定"));
        QVERIFY(form.seal_preview()->pixmap().isNull());
        QVERIFY(form.save_to_db());
        QVERIFY(get_settings().value(QStringLiteral("seal_image_path")).isEmpty());
        QVERIFY(QFile::exists(stored)); // removing the seal deletes no file

        // A stored seal whose file has gone shows as unset.
        save_settings({{QStringLiteral("seal_image_path"), m_sandbox->path(QStringLiteral("gone.png"))}});
        form.load_from_db();
        QCOMPARE(form.seal_preview()->text(), QStringLiteral("未設定"));
    }

    void bad_seal_files_keep_stored_seal()
    {
        const QString stored = seal_copy(QStringLiteral("seal.png"));
        write_image(stored, Qt::green);
        save_settings({{QStringLiteral("seal_image_path"), stored}});
        SetupWizard wizard(nullptr, m_prompts);
        wizard.show();
        wizard.next_button()->click();
        CompanyInfoFormWidget *form = wizard.company_form();

        // Not an image: refused with a message, the form keeps its seal.
        const QString not_image = m_sandbox->path(QStringLiteral("notes.png"));
        QFile f(not_image);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image");
        f.close();
        form->set_image_chooser([&](QWidget *) { return not_image; });
        form->select_seal_button()->click();
        QCOMPARE(form->seal_path(), stored);
        QCOMPARE(take_message_boxes().size(), 1);

        // An image that is gone by the time the form is saved: the texts are stored, the seal is not.
        const QString vanishing = m_sandbox->path(QStringLiteral("vanishing.png"));
        write_image(vanishing, Qt::blue);
        form->set_image_chooser([&](QWidget *) { return vanishing; });
        form->select_seal_button()->click();
        QVERIFY(QFile::remove(vanishing));
        form->field(QStringLiteral("company_name"))->setText(QStringLiteral("株式会社テスト"));
        wizard.next_button()->click();
        QCOMPARE(wizard.current_index(), 2);
        QCOMPARE(get_settings().value(QStringLiteral("company_name")), QStringLiteral("株式会社テスト"));
        QCOMPARE(get_settings().value(QStringLiteral("seal_image_path")), stored);
        QCOMPARE(pixel_of(stored), QColor(Qt::green).rgb());
        const QStringList boxes = take_message_boxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().startsWith(QStringLiteral("印鑑画像をコピーできませんでした。")));
    }
};

QTEST_MAIN(TestSetupWizard)
#include "tst_setup_wizard.moc"
