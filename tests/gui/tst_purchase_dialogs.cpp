// The registration-number dialog (initial scope and number, status lines, saving, deleting, the
// clipboard and the lookup) and the manual-match dialog (labels, filtering on every keystroke,
// the entry shown when nothing matches, accepting only a chosen line).
#include "purchases/inventory_manual_match_dialog.h"
#include "purchases/manual_match_order.h"
#include "purchases/invoice_number_dialog.h"
#include "testutil.h"
#include "text/invoice_number.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

SalesLine line(std::int64_t id, const QString &customer, const QString &project, const QString &product,
               double price, std::int64_t quantity)
{
    SalesLine l;
    l.item_id = id;
    l.customer_name = customer;
    l.project_name = project;
    l.product_name = product;
    l.sale_price = price;
    l.quantity = quantity;
    l.issued_at = QStringLiteral("2026-01-1%1T10:00:00").arg(id);
    return l;
}

QStringList shown_labels(const ManualMatchDialog &dialog)
{
    QStringList out;
    QAbstractItemModel *model = dialog.list_view()->model();
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->index(i, 0).data().toString();
    return out;
}

} // namespace

class TestPurchaseDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QGuiApplication::clipboard()->clear(); }

    void invoice_dialog_starts_data()
    {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("shop_number");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("field");
        QTest::newRow("marketplace without numbers") << "Amazon"
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << "item"
                                                     << "";
        QTest::newRow("shop without numbers") << "ABC電機"
                                              << ""
                                              << ""
                                              << ""
                                              << "shop"
                                              << "";
        QTest::newRow("own number") << "ABC電機"
                                    << "T1111111111111"
                                    << "T2222222222222"
                                    << ""
                                    << "item"
                                    << "T1111111111111";
        QTest::newRow("shop number at a marketplace") << "楽天市場"
                                                      << ""
                                                      << "T2222222222222"
                                                      << ""
                                                      << "shop"
                                                      << "T2222222222222";
        QTest::newRow("no shop") << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "item"
                                 << "";
        QTest::newRow("number from the clipboard")
            << "ABC電機"
            << ""
            << ""
            << "注文番号 1234567890123 登録番号：Ｔ７１２３-４５６７-８９０１２"
            << "shop"
            << "T7123456789012";
    }
    void invoice_dialog_starts()
    {
        QFETCH(QString, shop);
        QFETCH(QString, own);
        QFETCH(QString, shop_number);
        QFETCH(QString, clipboard);
        QFETCH(QString, scope);
        QFETCH(QString, field);
        QGuiApplication::clipboard()->setText(clipboard);
        InvoiceNumberDialog dialog(shop, own, shop_number, {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("インボイス登録番号"));
        QCOMPARE(dialog.scope(), scope);
        QCOMPARE(dialog.number_field()->text(), field);
        QCOMPARE(dialog.shop_choice()->isEnabled(), !shop.isEmpty());
        if (shop.isEmpty())
            QCOMPARE(dialog.shop_choice()->text(),
                     QStringLiteral("この購入店すべて（購入店が分からないため選べません）"));
    }

    void invoice_dialog_status_and_buttons()
    {
        QStringList opened;
        InvoiceNumberDialog dialog(
            QStringLiteral("ABC電機"), QString(), QStringLiteral("T2222222222222"),
            [&](const QString &url) { opened << url; }, QStringLiteral("この仕入れだけ"));
        QVERIFY(dialog.item_choice()->text().startsWith(QStringLiteral("この仕入れだけ（")));
        QCOMPARE(dialog.scope(), SCOPE_SHOP);
        QVERIFY(dialog.delete_button()->isVisibleTo(&dialog)); // the shop has a number
        QCOMPARE(dialog.scope_note()->text(),
                 QStringLiteral("同じ店名のすべての行で使います（その行に「この商品だけ」の番号があれば、そち"
                                "らを優先します）。"));

        dialog.number_field()->setText(QStringLiteral("T1123456789012"));
        QCOMPARE(
            dialog.status_label()->text(),
            QStringLiteral(
                "T1123456789012　形式OK。個人事業主の番号などは法人番号の検査に当てはまらないことがあります。"
                "国税庁の確認ページで登録名を確認してください。"));
        dialog.number_field()->setText(QStringLiteral("t7123-4567-8901-2"));
        QCOMPARE(dialog.status_label()->text(),
                 QStringLiteral("T7123456789012　形式OK（法人番号として整合）。国税庁の確認ページで登録名を確"
                                "認してください。"));
        QVERIFY(dialog.lookup_button()->isEnabled());
        dialog.lookup_button()->click();
        QCOMPARE(opened, QStringList{nta_detail_url(QStringLiteral("T7123456789012"))});
        QVERIFY(!dialog.result()); // the lookup leaves the dialog open, undecided

        dialog.number_field()->setText(QStringLiteral("T12345"));
        QCOMPARE(dialog.status_label()->text(), QStringLiteral("登録番号は「T」＋13桁の数字です。"));
        QVERIFY(!dialog.lookup_button()->isEnabled());
        QVERIFY(!dialog.save_button()->isEnabled());

        // Empty saves (deletes) only where the scope has a number.
        dialog.number_field()->clear();
        QVERIFY(dialog.save_button()->isEnabled());
        dialog.item_choice()->setChecked(true);
        QVERIFY(!dialog.save_button()->isEnabled());
        QVERIFY(!dialog.delete_button()->isVisibleTo(&dialog));
        QCOMPARE(dialog.scope_note()->text(),
                 QStringLiteral("この行だけに保存します。同じ店名の他の行には影響しません。"
                                "（消すと購入店全体の番号 T2222222222222 に戻ります）"));

        QGuiApplication::clipboard()->setText(QStringLiteral("番号なし"));
        dialog.clipboard_button()->click();
        QCOMPARE(dialog.status_label()->text(),
                 QStringLiteral("クリップボードに登録番号（T＋13桁）が見つかりませんでした。"));
        QGuiApplication::clipboard()->setText(QStringLiteral("登録番号 T 1234 5678 90123 です"));
        dialog.clipboard_button()->click();
        QCOMPARE(dialog.number_field()->text(), QStringLiteral("T1234567890123"));

        dialog.save_button()->click();
        QCOMPARE(dialog.result(), (std::optional<std::pair<QString, QString>>{
                                      {SCOPE_ITEM, QStringLiteral("T1234567890123")}}));
        QCOMPARE(dialog.QDialog::result(), int(QDialog::Accepted));
    }

    void invoice_dialog_delete_and_cancel()
    {
        InvoiceNumberDialog dialog(QStringLiteral("ABC電機"), QStringLiteral("T1111111111111"), QString(),
                                   {});
        QVERIFY(dialog.delete_button()->isVisibleTo(&dialog));
        dialog.delete_button()->click();
        QCOMPARE(dialog.result(), (std::optional<std::pair<QString, QString>>{{SCOPE_ITEM, QString()}}));

        InvoiceNumberDialog other(QStringLiteral("ABC電機"), QString(), QString(), {});
        other.reject();
        QVERIFY(!other.result());
    }

    void manual_match_lists_and_filters()
    {
        Purchase purchase;
        purchase.item_name = QStringLiteral("<b>SSD</b>");
        purchase.purchase_date = QStringLiteral("2026-01-08T12:00:00");
        purchase.total_price = 12345.5;
        ManualMatchDialog dialog(purchase, {line(1, QStringLiteral("山田商店"), QStringLiteral("PC入替"),
                                                 QStringLiteral("SSD 1TB"), 6000, 2),
                                            line(2, QStringLiteral("ABC"), QStringLiteral("LAN工事"),
                                                 QStringLiteral("LANケーブル"), 500, 3)});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("手動で突合"));
        QVERIFY(dialog.minimumWidth() >= 600 && dialog.minimumHeight() >= 480);
        const QLabel *text = dialog.findChild<QLabel *>();
        QVERIFY(
            text->text().startsWith(QStringLiteral("仕入れ記録「<b>SSD</b>」（2026-01-08・12,346円）を、")));
        QCOMPARE(text->textFormat(), Qt::PlainText);
        // Amount and quantity lead each entry, so that a narrow dialog cuts names, not figures.
        QCOMPARE(shown_labels(dialog),
                 (QStringList{QStringLiteral("2026-01-11　12,000円（数量 2）　山田商店 / PC入替 / SSD 1TB"),
                              QStringLiteral("2026-01-12　1,500円（数量 3）　ABC / LAN工事 / LANケーブル")}));

        QTest::keyClicks(dialog.search_field(), QStringLiteral("lan"));
        QCOMPARE(shown_labels(dialog).size(), 1);
        QVERIFY(shown_labels(dialog)[0].contains(QStringLiteral("LANケーブル")));
        dialog.search_field()->setText(QStringLiteral("該当なし"));
        QCOMPARE(shown_labels(dialog), QStringList{QStringLiteral("該当する明細がありません")});
        const QModelIndex placeholder = dialog.list_view()->model()->index(0, 0);
        QVERIFY(!(placeholder.flags() & Qt::ItemIsEnabled));

        // OK without a chosen line keeps the dialog open.
        dialog.search_field()->setText(QStringLiteral("山田"));
        auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        ok->click();
        QVERIFY(!dialog.selected_item());
        QCOMPARE(dialog.QDialog::result(), int(QDialog::Rejected));
        dialog.list_view()->setCurrentIndex(dialog.list_view()->model()->index(0, 0));
        ok->click();
        QCOMPARE(dialog.QDialog::result(), int(QDialog::Accepted));
        QVERIFY(dialog.selected_item());
        QCOMPARE(dialog.selected_item()->item_id, 1);
    }

    void manual_match_order_data()
    {
        QTest::addColumn<double>("purchase_total");
        QTest::addColumn<QString>("purchase_date");
        QTest::addColumn<QList<int>>("expected_ids");
        // Lines: 1 cost 3,000 on 01-11, 2 cost 5,000 on 01-12, 3 cost 5,000 on 01-20.
        QTest::newRow("nearest amount first")
            << 2900.0 << QStringLiteral("2026-01-10") << QList<int>{1, 2, 3};
        QTest::newRow("equal gap: nearer date first")
            << 5000.0 << QStringLiteral("2026-01-19") << QList<int>{3, 2, 1};
        QTest::newRow("undated purchase keeps the order") << 5000.0 << QString() << QList<int>{2, 3, 1};
    }

    void manual_match_order()
    {
        QFETCH(double, purchase_total);
        QFETCH(QString, purchase_date);
        QFETCH(QList<int>, expected_ids);
        auto dated = [](int id, double cost, const QString &day) {
            SalesLine l =
                line(id, QStringLiteral("客"), QStringLiteral("件"), QStringLiteral("品"), cost * 1.2, 1);
            l.unit_price = cost;
            l.issued_at = day + QStringLiteral("T09:00:00");
            return l;
        };
        std::vector<SalesLine> lines = {dated(1, 3000, QStringLiteral("2026-01-11")),
                                        dated(2, 5000, QStringLiteral("2026-01-12")),
                                        dated(3, 5000, QStringLiteral("2026-01-20"))};
        Purchase purchase;
        purchase.total_price = purchase_total;
        purchase.purchase_date = purchase_date;
        order_lines_for_purchase(lines, purchase);
        QList<int> ids;
        for (const SalesLine &l : lines)
            ids << int(l.item_id);
        QCOMPARE(ids, expected_ids);
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    QApplication app(argc, argv);
    TestPurchaseDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_purchase_dialogs.moc"
