// The browser view's navigation and context menu: new windows as new tabs, PDFs in the view, the address
// check of a link and of a typed address, and the menu on a right click with its actions.
#include "browser_view_test.h"

void TestBrowserView::new_window_becomes_new_tab()
{
    const QUrl popup = m_server.url(QStringLiteral("/popup"));
    m_server.set_page(QStringLiteral("/popup"), QByteArrayLiteral("<html><body>popup</body></html>"));
    m_server.set_page(
        QStringLiteral("/opener"),
        QStringLiteral("<html><body><script>window.open('%1', '_blank');</script></body></html>")
            .arg(popup.toString())
            .toUtf8());
    QSignalSpy new_tab(m_view.get(), &BrowserView::new_tab_requested);
    QVERIFY(load(m_view.get(), m_server.url(QStringLiteral("/opener"))));
    QTRY_COMPARE_WITH_TIMEOUT(new_tab.count(), 1, ENGINE_TIMEOUT_MS);
    QCOMPARE(new_tab.at(0).at(0).toUrl(), popup);
    QCOMPARE(m_view->url(), m_server.url(QStringLiteral("/opener")));
}

// PDFs open in the engine's own viewer, not as a download.
void TestBrowserView::pdf_opens_in_the_view()
{
    const QString path = m_storage.filePath(QStringLiteral("見積書.pdf"));
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("見積書"));
    }
    QSignalSpy downloads(m_profile, &QWebEngineProfile::downloadRequested);
    QVERIFY(load(m_view.get(), QUrl::fromLocalFile(path)));
    QCOMPARE(m_view->url(), QUrl::fromLocalFile(path));
    QTest::qWait(200);
    QCOMPARE(downloads.count(), 0);
}

void TestBrowserView::host_allowed_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("result");
    QTest::newRow("same") << "xn--pple-43d.com"
                          << "xn--pple-43d.com" << true;
    QTest::newRow("www form") << "www.xn--pple-43d.com"
                              << "xn--pple-43d.com" << true;
    QTest::newRow("allowed with www") << "xn--pple-43d.com"
                                      << "www.xn--pple-43d.com" << true;
    QTest::newRow("subdomain") << "shop.xn--pple-43d.com"
                               << "xn--pple-43d.com" << true;
    QTest::newRow("same ending, other site") << "evilxn--pple-43d.com"
                                             << "xn--pple-43d.com" << false;
    QTest::newRow("parent of allowed") << "xn--pple-43d.com"
                                       << "shop.xn--pple-43d.com" << false;
    QTest::newRow("empty host") << ""
                                << "xn--pple-43d.com" << false;
}

void TestBrowserView::host_allowed()
{
    QFETCH(QString, host);
    QFETCH(QString, allowed);
    QFETCH(bool, result);
    QCOMPARE(orvane::host_allowed(host, QStringList{allowed}), result);
}

// A look-alike host is stopped and asked about; "それでも開く" opens it, and from then on its
// "www." form and subdomains open in that view without asking; another view asks again.
void TestBrowserView::risky_navigation_is_stopped_and_asked()
{
    m_server.set_page(QStringLiteral("/"),
                      QByteArrayLiteral("<html><head><title>look-alike</title></head></html>"));
    m_server.set_page(QStringLiteral("/start"),
                      QByteArrayLiteral("<html><head><title>start</title></head></html>"));
    const QUrl start = m_server.url(QStringLiteral("/start"));
    const QUrl risky = m_server.url(QStringLiteral("/"), QStringLiteral("xn--pple-43d.com"));
    QVERIFY(load(m_view.get(), start));

    QSignalSpy stopped(m_view.get(), &BrowserView::risky_navigation_requested);
    m_view->setUrl(risky);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, ENGINE_TIMEOUT_MS);
    const QString url = stopped.at(0).at(0).toString();
    const QString reason = stopped.at(0).at(1).toString();
    QCOMPARE(QUrl(url), risky);
    QVERIFY2(reason.contains(QStringLiteral("キリル文字")), qPrintable(reason));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->url(), start, 5000);

    // "開かない": the view stays where it was.
    QTimer::singleShot(0, this, [] {
        if (QMessageBox *box = wait_for_message_box())
            box->findChild<QAbstractButton *>(QStringLiteral("doNotOpen"))->click();
    });
    confirm_risky_navigation(m_view.get(), url, reason);
    QVERIFY(m_view->web_page()->allowed_risky_hosts().isEmpty());
    QTest::qWait(300);
    QCOMPARE(m_view->url(), start);

    // "それでも開く": allowed in this view and opened.
    QSignalSpy finished(m_view.get(), &QWebEngineView::loadFinished);
    QTimer::singleShot(0, this, [] {
        if (QMessageBox *box = wait_for_message_box())
            box->findChild<QAbstractButton *>(QStringLiteral("openAnyway"))->click();
    });
    confirm_risky_navigation(m_view.get(), url, reason);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->url(), risky, ENGINE_TIMEOUT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), QStringLiteral("look-alike"), ENGINE_TIMEOUT_MS);

    QVERIFY(load(m_view.get(), m_server.url(QStringLiteral("/"), QStringLiteral("www.xn--pple-43d.com"))));
    QVERIFY(load(m_view.get(), m_server.url(QStringLiteral("/"), QStringLiteral("shop.xn--pple-43d.com"))));
    QCOMPARE(stopped.count(), 1);

    auto other = make_view();
    QSignalSpy other_stopped(other.get(), &BrowserView::risky_navigation_requested);
    other->setUrl(risky);
    QTRY_COMPARE_WITH_TIMEOUT(other_stopped.count(), 1, ENGINE_TIMEOUT_MS);
}

// A typed address is checked as it was written: QUrl turns "xn--amazon-hk68a" (Punycode of
// U+FEFF + "amazon") into "amazon" before the engine asks, so only the typed text tells.
void TestBrowserView::typed_address_is_checked_as_written()
{
    const QUrl written = m_server.url(QStringLiteral("/"), QStringLiteral("xn--amazon-hk68a.jp"));
    const QString text = QStringLiteral("http://xn--amazon-hk68a.jp:%1/").arg(written.port());
    QCOMPARE(written.host(), QStringLiteral("amazon.jp"));
    auto view = make_view();
    QSignalSpy stopped(view.get(), &BrowserView::risky_navigation_requested);
    view->open_typed(text, QUrl(text));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, ENGINE_TIMEOUT_MS);
    QVERIFY2(stopped.at(0).at(1).toString().contains(QStringLiteral("xn--")),
             qPrintable(stopped.at(0).at(1).toString()));
    // The same address reached without its text (a link, a reload) only has QUrl's form, which
    // the check lets through.
    QSignalSpy finished(view.get(), &QWebEngineView::loadFinished);
    view->setUrl(QUrl(text));
    QVERIFY(finished.wait(ENGINE_TIMEOUT_MS));
    QCOMPARE(stopped.count(), 1);
}

void TestBrowserView::risky_address_box()
{
    const QString url = QStringLiteral("https://xn--pple-43d.com/") + QString(300, QLatin1Char('a'));
    std::unique_ptr<QMessageBox> box(make_risky_address_box(nullptr, url, QStringLiteral("理由の文")));
    QCOMPARE(box->windowTitle(), QStringLiteral("偽のサイトの可能性があります"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QVERIFY(box->text().contains(QStringLiteral("\u3000サイトの名前：\u0430pple.com\n")));
    QVERIFY(box->text().contains(QStringLiteral("\u3000理由：理由の文\n")));
    QCOMPARE(box->informativeText(), QStringLiteral("アドレス：") + url.left(200));
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("開かない"));
    QCOMPARE(box->buttons().size(), 2);
}

void TestBrowserView::context_menu_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("items"); // "-" for a separator
    const QStringList nav{QStringLiteral("戻る"), QStringLiteral("進む"), QStringLiteral("再読み込み")};
    const QStringList tail =
        QStringList{QStringLiteral("-"), QStringLiteral("コピー"), QStringLiteral("-")} + nav;
    auto fields = [](const QString &preview) {
        return QStringList{QStringLiteral("\"%1\" を商品名欄へ").arg(preview),
                           QStringLiteral("\"%1\" を価格欄へ").arg(preview),
                           QStringLiteral("\"%1\" を商品詳細欄へ").arg(preview),
                           QStringLiteral("\"%1\" を購入店名欄へ").arg(preview)};
    };
    QTest::newRow("nothing") << QString() << false << QString() << nav;
    QTest::newRow("25 characters") << QStringLiteral("  ABCDEFGHIJKLMNOPQRSTUVWXY ") << false << QString()
                                   << fields(QStringLiteral("ABCDEFGHIJKLMNOPQRST…")) + tail;
    QTest::newRow("20 characters, one outside the BMP")
        << QStringLiteral("𠮷ABCDEFGHIJKLMNOPQRS") << false << QString()
        << fields(QStringLiteral("𠮷ABCDEFGHIJKLMNOPQRS")) + tail;
    QTest::newRow("selection in an editable field")
        << QStringLiteral("税込1,980円") << true << QString()
        << QStringList{QStringLiteral("貼り付け"), QStringLiteral("-")} +
               fields(QStringLiteral("税込1,980円")) + tail;
    QTest::newRow("ampersand shown as itself")
        << QStringLiteral("A&B") << false << QString() << fields(QStringLiteral("A&&B")) + tail;
    QTest::newRow("web link, upper-case scheme")
        << QString() << false << QStringLiteral(" HTTPS://shop.example/item ")
        << QStringList{QStringLiteral("リンクを新しいタブで開く"),
                       QStringLiteral("リンクを外部ブラウザで開く"),
                       QStringLiteral("リンクのアドレスをコピー"), QStringLiteral("-")} +
               nav;
    QTest::newRow("mailto link") << QString() << false << QStringLiteral("mailto:info@example.jp") << nav;
    QTest::newRow("javascript link") << QString() << false << QStringLiteral("javascript:void(0)") << nav;
    QTest::newRow("registration number")
        << QStringLiteral("登録番号 T1234-5678-9012-3") << false << QString()
        << QStringList{QStringLiteral("T1234567890123 を国税庁の確認ページで開く"), QStringLiteral("-")} +
               fields(QStringLiteral("登録番号 T1234-5678-9012…")) + tail;
}

void TestBrowserView::context_menu()
{
    QFETCH(QString, selected);
    QFETCH(bool, editable);
    QFETCH(QString, link);
    QFETCH(QStringList, items);
    QMenu menu;
    m_view->populate_context_menu(&menu, ContextTarget{selected, editable, link});
    QStringList texts;
    for (const QAction *a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(texts, items);
}

// A right click on a page shows the application's menu for what is selected there.
void TestBrowserView::right_click_shows_application_menu()
{
    m_server.set_page(
        QStringLiteral("/selected"),
        QStringLiteral("<html><body style=\"margin:0\"><p id=\"p\" style=\"margin:0;font-size:40px\">"
                       "税込1,980円</p><script>var r = document.createRange();"
                       "r.selectNodeContents(document.getElementById('p'));"
                       "getSelection().addRange(r);</script></body></html>")
            .toUtf8());
    QVERIFY(load(m_view.get(), m_server.url(QStringLiteral("/selected"))));
    QWidget *surface = m_view->focusProxy();
    QVERIFY(surface);
    QMenu *menu = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(30, 20));
            return QTest::qWaitFor(
                [&] {
                    for (QWidget *w : QApplication::topLevelWidgets()) {
                        if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                            menu = m;
                    }
                    return menu != nullptr;
                },
                1000);
        },
        ENGINE_TIMEOUT_MS);
    QVERIFY(shown);
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << a->text();
    QVERIFY2(texts.contains(QStringLiteral("\"税込1,980円\" を価格欄へ")), qPrintable(texts.join(u'|')));
    QVERIFY(!texts.contains(QStringLiteral("貼り付け")));
    menu->close();
}

void TestBrowserView::context_menu_actions()
{
    m_server.set_page(QStringLiteral("/item"), QByteArrayLiteral("<html><body>item</body></html>"));
    const QUrl page = m_server.url(QStringLiteral("/item"));
    QVERIFY(load(m_view.get(), page));

    auto find = [](QMenu &menu, const QString &end) -> QAction * {
        for (QAction *a : menu.actions()) {
            if (a->text().endsWith(end))
                return a;
        }
        return nullptr;
    };

    // The whole trimmed selection goes to the field, with the page as its source.
    const QString price = QStringLiteral("税込1,980円 (税抜1,800円) 送料別途");
    QSignalSpy to_field(m_view.get(), &BrowserView::send_selection_to_field);
    QMenu menu;
    m_view->populate_context_menu(
        &menu, ContextTarget{QStringLiteral("\n") + price + QStringLiteral("  "), false, {}});
    QAction *price_item = find(menu, QStringLiteral(" を価格欄へ"));
    QVERIFY(price_item);
    price_item->trigger();
    QCOMPARE(to_field.count(), 1);
    QCOMPARE(to_field.at(0), (QList<QVariant>{QStringLiteral("price"), price, page.toString()}));

    // Text from one of the application's screens (a reference workbook) carries no source:
    // the screen's address is internal to this run.
    {
        auto screen_view = make_view();
        QSignalSpy screen_loaded(screen_view.get(), &QWebEngineView::loadFinished);
        screen_view->show_screen(screen_html(QStringLiteral("void 0")));
        QVERIFY(screen_loaded.wait(ENGINE_TIMEOUT_MS));
        QVERIFY(is_app_url(screen_view->url()));
        QSignalSpy screen_to_field(screen_view.get(), &BrowserView::send_selection_to_field);
        QMenu screen_menu;
        screen_view->populate_context_menu(&screen_menu, ContextTarget{QStringLiteral("12,800"), false, {}});
        find(screen_menu, QStringLiteral(" を価格欄へ"))->trigger();
        QCOMPARE(screen_to_field.count(), 1);
        QCOMPARE(screen_to_field.at(0),
                 (QList<QVariant>{QStringLiteral("price"), QStringLiteral("12,800"), QString()}));
    }

    // The registration number opens the lookup page of that number.
    QSignalSpy open_url(m_view.get(), &BrowserView::page_action);
    QMenu number_menu;
    m_view->populate_context_menu(&number_menu,
                                  ContextTarget{QStringLiteral("Ｔ１２３４５６７８９０１２３"), false, {}});
    find(number_menu, QStringLiteral("を国税庁の確認ページで開く"))->trigger();
    QCOMPARE(open_url.count(), 1);
    QCOMPARE(action_text(open_url.at(0).at(0).value<PageAction>()),
             QStringLiteral("open-url(%1)").arg(nta_detail_url(QStringLiteral("T1234567890123"))));

    // The new-tab link item works only when someone opens the tabs.
    const QString link = QStringLiteral("https://shop.example/item?id=1");
    QMenu no_tabs;
    m_view->populate_context_menu(&no_tabs, ContextTarget{{}, false, link});
    QVERIFY(!find(no_tabs, QStringLiteral("リンクを新しいタブで開く"))->isEnabled());
    QSignalSpy new_tab(m_view.get(), &BrowserView::new_tab_requested);
    QMenu with_tabs;
    m_view->populate_context_menu(&with_tabs, ContextTarget{{}, false, link});
    QAction *open_in_tab = find(with_tabs, QStringLiteral("リンクを新しいタブで開く"));
    QVERIFY(open_in_tab->isEnabled());
    open_in_tab->trigger();
    QCOMPARE(new_tab.count(), 1);
    QCOMPARE(new_tab.at(0).at(0).toUrl(), QUrl(link));
    QSignalSpy external(m_view.get(), &BrowserView::page_action);
    find(with_tabs, QStringLiteral("リンクを外部ブラウザで開く"))->trigger();
    QCOMPARE(external.count(), 1);
    QCOMPARE(action_text(external.at(0).at(0).value<PageAction>()),
             QStringLiteral("open-external(%1)").arg(link));

    // The customer tab's browser offers the customer form's fields.
    auto customer_browser = make_view();
    customer_browser->set_field_menu(customer_field_menu());
    QMenu customer_menu;
    customer_browser->populate_context_menu(&customer_menu,
                                            ContextTarget{QStringLiteral("山田太郎"), false, {}});
    QStringList field_items;
    for (const QAction *a : customer_menu.actions()) {
        if (a->text().startsWith(QLatin1Char('"')))
            field_items << a->text();
    }
    QCOMPARE(field_items.size(), 8);
    QCOMPARE(field_items.first(), QStringLiteral("\"山田太郎\" を顧客名欄へ"));
    QCOMPARE(field_items.last(), QStringLiteral("\"山田太郎\" をメールアドレス欄へ"));
}
