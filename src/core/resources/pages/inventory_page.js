// The inventory screen. The data arrives after the page has loaded
// (window.inventoryPage.setData(rows, dismissed, meta)); rows are arrays:
// [id, date, item, quantity, supplier, shop, shop_title, number, own, manual, amount_yen, amount,
//  ex, tax, candidates]; meta: {pending, dismissedOpen, candidates: {purchase id: [[line id, label]]}}.
(function () {
  var ID = 0, DATE = 1, ITEM = 2, QUANTITY = 3, SUPPLIER = 4, SHOP = 5, SHOP_TITLE = 6, NUMBER = 7, OWN = 8,
      MANUAL = 9, AMOUNT_YEN = 10, AMOUNT = 11, EX = 12, TAX = 13, CANDIDATES = 14;
  var STORAGE_KEY = 'velorande.inventory.period';
  var P = purchaseLists, esc = P.esc;
  var table = document.getElementById('inventoryTable');
  var dismissedTable = document.getElementById('dismissedTable');
  var section = document.getElementById('dismissedSection');
  var shopMenu = document.getElementById('shopMenu');
  var candidateMenu = document.getElementById('candidateMenu');
  var candidates = {};

  function rowHtml(dismissed) {
    return function (r) {
      var id = esc(r[ID]);
      var h = '<tr data-id="' + id + '"><td title="' + esc(r[DATE]) + '">' + esc(r[DATE]) + '</td>' +
        '<td><div class="main-line"><span title="' + esc(r[ITEM]) + '">' + esc(r[ITEM]) + '</span>';
      if (r[MANUAL] === 1) h += '<span class="tag manual">手動</span>';
      if (!dismissed && r[CANDIDATES] > 0)
        h += '<a href="#" class="badge pending menu-trigger" data-menu="candidateMenu" data-id="' + id + '">要確認 (' +
          esc(r[CANDIDATES]) + '件候補)</a>';
      h += '</div></td><td class="num">' + esc(r[QUANTITY]) + '</td>' +
        '<td><div class="main-line"><span class="shop" title="' + esc(r[SHOP_TITLE]) + '">' + esc(r[SHOP]) +
        '</span> <a href="#" class="menu-trigger shop-link" data-menu="shopMenu" data-id="' + id +
        '">調べる ▾</a></div><div class="sub-line">';
      if (r[NUMBER] !== '') {
        h += '<span class="reg-number" title="保存済みのインボイス登録番号">' + esc(r[NUMBER]) + '</span>';
        if (r[OWN] === 1)
          h += ' <span class="tag own" title="この行だけに保存した番号（購入店全体の番号とは別）">個別</span>';
      }
      h += '</div></td>';
      if (r[MANUAL] === 1)
        h += '<td class="num"><div class="main-line"><b>' + esc(r[AMOUNT]) + '円</b></div><div class="sub-line">税抜' +
          esc(r[EX]) + ' + 税' + esc(r[TAX]) + '</div></td>';
      else
        h += '<td class="num"><div class="main-line">' + esc(r[AMOUNT]) + '円</div><div class="sub-line"></div></td>';
      h += '<td class="ops">';
      if (dismissed)
        h += '<a href="#" class="row-link" data-action="inventory-restore" data-id="' + id + '">在庫に戻す</a>';
      else if (r[MANUAL] === 1)
        h += '<a href="#" class="row-link" data-action="inventory-manual-edit-open" data-id="' + id + '">編集</a>' +
          '<a href="#" class="row-link danger" data-action="inventory-manual-delete" data-id="' + id + '">削除</a>';
      else
        h += '<a href="#" class="row-link" data-action="inventory-manual-match" data-id="' + id + '">手動で突合</a>' +
          '<a href="#" class="row-link" data-action="inventory-dismiss" data-id="' + id + '">対象外にする</a>';
      return h + '</td></tr>';
    };
  }

  function regState(r) { return r[NUMBER] !== '' ? '1' : '0'; }
  var filters = P.filterBar(STORAGE_KEY, function () {
    list.refresh();
    dismissedList.refresh();
    updateSummary();
    window.inventoryPage.lastFilterAt = performance.now();
  }, function (query) {
    list.setQuery(query);
    dismissedList.setQuery(query);
    updateSummary();
    window.inventoryPage.lastFilterAt = performance.now();
  });
  function matches(r) { return filters.matches(r[DATE], regState(r)); }
  function searchKey(r) {
    return [r[DATE], r[ITEM], r[SUPPLIER], r[SHOP], r[NUMBER]].join(' ').toLowerCase();
  }
  function rowId(r) { return String(r[ID]); }

  var list = new VirtualList({
    scroller: document.getElementById('listScroll'), body: table.tBodies[0], columns: 6,
    rowHtml: rowHtml(false), rowId: rowId, searchKey: searchKey, matches: matches,
    emptyHtml: '<tr><td colspan="6" class="empty">在庫候補（未突合の仕入れ記録）はありません</td></tr>'
  });
  var dismissedList = new VirtualList({
    scroller: document.getElementById('dismissedScroll'), body: dismissedTable.tBodies[0], columns: 6,
    rowHtml: rowHtml(true), rowId: rowId, searchKey: searchKey, matches: matches, emptyHtml: ''
  });

  function updateSummary() {
    var rows = list.shownRows();
    var amount = 0, manual = 0;
    for (var i = 0; i < rows.length; i++) {
      amount += rows[i][AMOUNT_YEN];
      if (rows[i][MANUAL] === 1) manual++;
    }
    document.getElementById('sumCount').textContent = rows.length + '件';
    document.getElementById('sumAmount').textContent = P.yen(amount);
    document.getElementById('sumManual').textContent = manual + '件';
  }

  function fillCandidates(menu, trigger) {
    var entries = candidates[trigger.dataset.id] || [];
    var html = '';
    for (var i = 0; i < entries.length; i++)
      html += '<button type="button" class="menu-item" data-menu-action="inventory-resolve-candidate" data-line="' +
        esc(entries[i][0]) + '">' + esc(entries[i][1]) + '</button>';
    html += '<div class="menu-sep"></div><button type="button" class="menu-item" ' +
      'data-menu-action="inventory-dismiss-candidates">候補なし（このまま在庫にする）</button>';
    menu.innerHTML = html;
  }

  function isCandidate(trigger) { return trigger.dataset.menu === 'candidateMenu'; }
  [table, dismissedTable].forEach(function (t) {
    P.onListClick(t, function (trigger) { return isCandidate(trigger) ? candidateMenu : shopMenu; },
      function (trigger) { return isCandidate(trigger) ? fillCandidates : null; });
  });
  [shopMenu, candidateMenu].forEach(P.onMenuClick);
  document.getElementById('manualBtn').addEventListener('click', function () { send('inventory-manual-open', '1'); });
  document.getElementById('refreshBtn').addEventListener('click', function () { send('inventory-refresh', '1'); });
  document.getElementById('exportBtn').addEventListener('click', function () { send('inventory-export-csv', '1'); });
  // A closed section has no layout: its rows are drawn once it opens.
  section.addEventListener('toggle', function () { if (section.open) dismissedList.redraw(); });

  makeColumnsResizable('inventoryTable');
  makeColumnsResizable('dismissedTable');
  P.fitColumns(document.getElementById('inventoryScreen'), { relayout: function () { list.relayout(); dismissedList.relayout(); } });
  keepFolds(list);

  // The section is scrolled to the top of the view at once, after the load and once the web
  // fonts are ready, so that late layout changes do not move it away.
  function revealDismissed() {
    section.scrollIntoView({ block: 'start' });
  }

  window.inventoryPage = {
    list: list,
    dismissedList: dismissedList,
    loaded: false,
    setData: function (rows, dismissed, meta) {
      meta = meta || {};
      P.closeMenus();
      candidates = meta.candidates || {};
      P.showPending(meta.pending || 0);
      filters.setDates(rows.map(function (r) { return r[DATE]; }));
      section.hidden = dismissed.length === 0;
      document.getElementById('dismissedTitle').textContent = '対象外にした項目（' + dismissed.length + '件）';
      if (meta.dismissedOpen && dismissed.length > 0) section.open = true;
      list.setData(rows);
      dismissedList.setData(dismissed);
      updateSummary();
      if (meta.dismissedOpen && !section.hidden) {
        revealDismissed();
        if (document.readyState !== 'complete') window.addEventListener('load', revealDismissed, { once: true });
        else setTimeout(revealDismissed, 0);
        if (document.fonts && document.fonts.ready) document.fonts.ready.then(revealDismissed);
      }
      this.loaded = true;
      this.lastDataAt = performance.now();
    }
  };
})();
