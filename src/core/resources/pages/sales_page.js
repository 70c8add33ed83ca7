// The sales screen. The rows arrive after the page has loaded (window.salesPage.setData) as arrays:
// [id, date, customer, project, product, quantity, unit, cost, matched, purchase, real, total,
//  profit, shop, has_purchase, has_source, number, own], amounts in whole yen.
(function () {
  var ID = 0, DATE = 1, CUSTOMER = 2, PROJECT = 3, PRODUCT = 4, QUANTITY = 5, UNIT = 6, COST = 7, MATCHED = 8,
      PURCHASE = 9, REAL = 10, TOTAL = 11, PROFIT = 12, SHOP = 13, HAS_PURCHASE = 14, HAS_SOURCE = 15,
      NUMBER = 16, OWN = 17;
  var STORAGE_KEY = 'velorande.sales.period';
  var NOT_ENTERED = '(未入力)';
  var P = purchaseLists, esc = P.esc, num = P.grouped;
  var table = document.getElementById('salesTable');
  var shopMenu = document.getElementById('shopMenu');

  function regState(r) {
    if (r[HAS_PURCHASE] !== 1) return '-';
    return r[NUMBER] !== '' ? '1' : '0';
  }

  function cell(text, cls) {
    var t = esc(text);
    return '<td' + (cls ? ' class="' + cls + '"' : '') + ' title="' + t + '">' + t + '</td>';
  }

  // Two lines a row: the name, and below it what helps to find or check it. Beside the quote
  // panel the project goes under the customer, where its own column has no room.
  function rowHtml(r) {
    var id = esc(r[ID]);
    var customer = r[CUSTOMER] === '' ? NOT_ENTERED : r[CUSTOMER];
    var project = r[PROJECT] === '' ? NOT_ENTERED : r[PROJECT];
    var h = '<tr data-id="' + id + '">' + cell(r[DATE], 'c-date') +
      '<td class="c-customer" title="' + esc(customer) + ' / ' + esc(project) + '"><div class="main-line">' +
      esc(customer) + '</div><div class="sub-line narrow-only">' + esc(project) + '</div></td>' +
      cell(project, 'c-project') +
      '<td class="c-product" title="' + esc(r[PRODUCT]) + '"><div class="main-line">' + esc(r[PRODUCT]) +
      '</div><div class="sub-line">';
    if (r[HAS_PURCHASE] === 1) {
      h += r[SHOP] !== '' ? '<span class="shop" title="購入店">' + esc(r[SHOP]) + '</span>'
                          : '<span class="shop unknown">購入店は不明</span>';
      h += ' <a href="#" class="menu-trigger shop-link" data-menu="shopMenu" data-id="' + id +
        '" data-source="' + r[HAS_SOURCE] + '">調べる ▾</a>';
    }
    if (r[NUMBER] !== '') {
      h += ' <span class="reg-number" title="保存済みのインボイス登録番号">' + esc(r[NUMBER]) + '</span>';
      if (r[OWN] === 1)
        h += ' <span class="tag own" title="この商品だけに保存した番号（購入店全体の番号とは別）">個別</span>';
    }
    h += '</div></td><td class="num">' + num(r[QUANTITY]) + esc(r[UNIT] === '' ? '個' : r[UNIT]) +
      '</td><td class="num">' + num(r[COST]) + '円</td>';
    if (r[MATCHED] === 1) {
      h += '<td class="num"><div class="main-line"><span class="real-cost" title="Haverlitの仕入れ記録と突合済み">✓ ' +
        num(r[REAL]) + '円</span></div><div class="sub-line"><a href="#" class="unmatch" data-action="sales-unmatch" data-id="' +
        esc(r[PURCHASE]) + '" title="突合を解除し、この仕入れ記録を在庫候補一覧へ戻します">解除</a></div></td>';
    } else {
      h += '<td class="num"><span class="faint">—</span></td>';
    }
    h += '<td class="num">' + num(r[TOTAL]) + '円</td><td class="num profit">' + num(r[PROFIT]) + '円</td></tr>';
    return h;
  }

  var filters = P.filterBar(STORAGE_KEY, function () {
    list.refresh();
    updateSummary();
    window.salesPage.lastFilterAt = performance.now();
  }, function (query) {
    list.setQuery(query);
    updateSummary();
    window.salesPage.lastFilterAt = performance.now();
  });
  function matches(r) { return filters.matches(r[DATE], regState(r)); }

  var list = new VirtualList({
    scroller: document.getElementById('listScroll'),
    body: table.tBodies[0],
    columns: 9,
    rowHtml: rowHtml,
    rowId: function (r) { return String(r[ID]); },
    searchKey: function (r) {
      return [r[DATE], r[CUSTOMER], r[PROJECT], r[PRODUCT], r[SHOP], r[NUMBER]].join(' ').toLowerCase();
    },
    emptyHtml: '<tr><td colspan="9" class="empty">請求書化された見積がまだありません</td></tr>',
    matches: matches
  });

  function updateSummary() {
    var rows = list.shownRows();
    var total = 0, profit = 0, matched = 0;
    for (var i = 0; i < rows.length; i++) {
      total += rows[i][TOTAL];
      profit += rows[i][PROFIT];
      if (rows[i][MATCHED] === 1) matched++;
    }
    document.getElementById('sumTotal').textContent = P.yen(total);
    document.getElementById('sumProfit').textContent = P.yen(profit);
    document.getElementById('matchCount').textContent = matched + ' / ' + rows.length + '件';
  }

  function fillShopMenu(menu, t) {
    var source = menu.querySelector('[data-when="source"]');
    source.style.display = t.dataset.source === '1' ? '' : 'none';
  }
  P.onListClick(table, function () { return shopMenu; }, function () { return fillShopMenu; });
  P.onMenuClick(shopMenu);
  document.getElementById('refreshBtn').addEventListener('click', function () { send('sales-refresh', '1'); });
  document.getElementById('exportBtn').addEventListener('click', function () { send('sales-export-csv', '1'); });

  makeColumnsResizable('salesTable');
  P.fitColumns(document.getElementById('salesScreen'), list);
  keepFolds(list);

  // The application hands the rows over here after the page has loaded and again after every
  // change; the query, the filters and the scroll position stay.
  window.salesPage = {
    list: list,
    loaded: false,
    setData: function (rows, meta) {
      P.closeMenus();
      P.showPending((meta && meta.pending) || 0);
      filters.setDates(rows.map(function (r) { return r[DATE]; }));
      list.setData(rows);
      updateSummary();
      this.loaded = true;
      this.lastDataAt = performance.now();
    }
  };
})();
