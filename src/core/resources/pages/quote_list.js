// The quote and invoice lists. The rows arrive after the page has loaded (window.quoteList.setData),
// as arrays: [id, invoice, sent, number, date, customer, project, total, profit, urls, taxinc, removed,
// pay_state, pay_label, left, overpaid, reminded, billed]. The invoice list shows the payment state as a
// badge whose menu records a payment, filters by it and sums what the shown rows still owe.
function send(action, arg) {
  console.log("velorande:" + action + ":" + arg);
}
(function () {
  var ID = 0, INVOICE = 1, SENT = 2, NUMBER = 3, DATE = 4, CUSTOMER = 5, PROJECT = 6, TOTAL = 7,
      PROFIT = 8, URLS = 9, TAXINC = 10, REMOVED = 11, PAY = 12, PAY_LABEL = 13, LEFT = 14, OVERPAID = 15,
      REMINDED = 16, BILLED = 17;
  var NOT_ENTERED = '(未入力)';
  var screen = document.getElementById('listScreen');
  var invoicesOnly = screen.dataset.invoicesOnly === '1';
  var openTrigger = null;
  var table = document.getElementById('quoteTable');
  var selectAll = document.getElementById('selectAll');
  var selectionBox = document.getElementById('selectionActions');
  var selectionCount = document.getElementById('selectionCount');
  var mergeBtn = document.getElementById('mergeBtn');
  var bulkDeleteBtn = document.getElementById('bulkDeleteBtn');
  var search = document.getElementById('searchInput');
  var payFilter = document.getElementById('payFilter');
  var owedSum = document.getElementById('owedSum');

  function esc(text) {
    return String(text).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  }

  var REMOVED_BADGE = '<span class="removed-badge" title="この明細の原価根拠にした仕入れ記録が、' +
    'Haverlit側で削除・キャンセルされています。内容をご確認ください。">⚠ 仕入れ削除済み</span>';

  function yen(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',') + '円';
  }

  function payCell(r) {
    if (!invoicesOnly) return '';
    var id = esc(r[ID]);
    var title = r[LEFT] > 0 ? '残額 ' + yen(r[LEFT]) : (r[OVERPAID] > 0 ? '過入金 ' + yen(r[OVERPAID]) : '入金済');
    var h = '<td class="c-pay"><a href="#" class="pay-badge pay-' + esc(r[PAY]) + ' menu-trigger" data-menu="payMenu"' +
      ' data-id="' + id + '" data-pay="' + esc(r[PAY]) + '" data-left="' + r[LEFT] + '" title="' + esc(title) +
      '（クリックで入金の記録など）">' + esc(r[PAY_LABEL]) + '</a>';
    if (r[LEFT] > 0 && r[PAY] !== 'unpaid') h += '<div class="pay-left">残 ' + esc(yen(r[LEFT])) + '</div>';
    if (r[OVERPAID] > 0) h += '<div class="pay-over">過入金 ' + esc(yen(r[OVERPAID])) + '</div>';
    if (r[REMINDED] !== '') h += '<div class="pay-reminded" title="督促メールを作成した日">督促 ' + esc(r[REMINDED]) + '</div>';
    return h + '</td>';
  }

  function rowHtml(r) {
    var id = esc(r[ID]);
    var invoice = r[INVOICE] === 1;
    var customer = esc(r[CUSTOMER] === '' ? NOT_ENTERED : r[CUSTOMER]);
    var project = esc(r[PROJECT] === '' ? NOT_ENTERED : r[PROJECT]);
    var badge = (r[REMOVED] === 1 ? REMOVED_BADGE : '') +
      (r[BILLED] ? '<span class="billed-badge" title="合算請求書に含まれています">' + esc(r[BILLED]) + '</span>' : '');
    var h = '<tr data-id="' + id + '"><td><input type="checkbox" class="row-check" data-id="' + id +
      '" data-type="' + (invoice ? '請求書' : '見積書') + '" data-customer="' + esc(r[CUSTOMER]) + '"' +
      (list.isSelected(String(r[ID])) ? ' checked' : '') + '></td><td>' +
      (invoice ? '<span class="tag invoice">請求書</span>' : '<span class="tag quote">見積</span>') +
      '</td><td>' +
      (r[SENT] === 1
        ? '<a href="#" class="sent-badge sent" data-action="quote-mark-unsent" data-id="' + id +
          '" title="クリックすると送付済みを取り消せます（確認あり）">✓ 送付済み</a>'
        : '<a href="#" class="sent-badge unsent" data-action="quote-mark-sent" data-id="' + id +
          '" title="クリックすると送付済みにできます（確認あり）">未送付</a>') +
      '</td>' + payCell(r) + '<td class="c-number">' + esc(r[NUMBER]) + '</td><td class="c-date">' + esc(r[DATE]) +
      '</td><td class="c-customer" title="' + customer + '"><div class="customer-text">' + customer +
      '</div><div class="subject subject-line" title="' + project + '"><span class="subject-text">' + project +
      '</span>' + badge + '</div></td><td class="c-subject"><div class="subject"><span class="subject-text" title="' +
      project + '">' + project + '</span>' + badge + '</div></td><td class="num c-amount">' +
      esc(r[TOTAL]) + '円</td><td class="num profit c-profit">' + esc(r[PROFIT]) + '円</td>' +
      '<td class="ops c-ops"><button type="button" class="btn" data-action="quote-edit" data-id="' + id +
      '">編集</button><button type="button" class="btn menu-trigger" data-menu="pdfMenu" data-id="' + id +
      '">PDF</button>' +
      (invoice ? '<button type="button" class="btn menu-trigger" data-menu="dnMenu" data-id="' + id +
                 '">納品書</button>' : '') +
      '<button type="button" class="btn menu-trigger more" data-menu="moreMenu" title="その他の操作" data-id="' +
      id + '" data-doc="' + (invoice ? 'invoice' : 'quote') + '" data-urls="' + r[URLS] + '" data-taxinc="' +
      r[TAXINC] + '">⋯</button></td></tr>';
    return h;
  }

  var list = new VirtualList({
    scroller: document.getElementById('listScroll'),
    body: table.tBodies[0],
    columns: columnCount,
    rowHtml: rowHtml,
    rowId: function (r) { return String(r[ID]); },
    searchKey: function (r) {
      return [r[NUMBER], r[DATE], r[CUSTOMER], r[PROJECT]].join(' ').toLowerCase();
    },
    emptyHtml: function () {
      return '<tr><td colspan="' + columnCount() + '" class="empty">まだ登録がありません</td></tr>';
    },
    matches: function (r) {
      if (!payFilter || payFilter.value === '') return true;
      if (payFilter.value === 'open') return r[LEFT] > 0;
      return r[PAY] === payFilter.value;
    },
    onChange: updateSelection
  });

  function columnCount() {
    return (screen.classList.contains('narrow') ? 8 : 10) + (invoicesOnly ? 1 : 0);
  }

  // What the rows in view (after search and filter) still owe.
  function updateOwed() {
    if (!owedSum) return;
    var shown = list.shownRows();
    var sum = 0, count = 0;
    for (var i = 0; i < shown.length; i++) {
      if (shown[i][LEFT] > 0) { sum += shown[i][LEFT]; count++; }
    }
    owedSum.textContent = '表示中の未回収 ' + count + '件 / ' + yen(sum);
    window.quoteList.owed = sum;
  }

  function closeMenus() {
    var open = document.querySelectorAll('.dropdown-menu.open');
    for (var i = 0; i < open.length; i++) open[i].classList.remove('open');
    openTrigger = null;
  }

  // The menu is shared by all rows: show the entries that apply to the trigger's row.
  function applies(condition, row) {
    switch (condition) {
      case 'urls': return row.urls === '1';
      case 'nourls': return row.urls !== '1';
      case 'quote': return row.doc === 'quote';
      case 'invoice': return row.doc === 'invoice';
      case 'taxinc': return row.taxinc === '1';
      case 'owed': return Number(row.left) > 0;
      case 'overdue': return row.pay === 'overdue';
    }
    return true;
  }

  function openMenu(trigger) {
    var wasOpen = openTrigger !== null && openTrigger.dataset.menu === trigger.dataset.menu &&
      openTrigger.dataset.id === trigger.dataset.id;
    closeMenus();
    if (wasOpen) return;
    var menu = document.getElementById(trigger.dataset.menu);
    if (!menu) return;
    menu.dataset.id = trigger.dataset.id;
    var items = menu.querySelectorAll('[data-when]');
    for (var i = 0; i < items.length; i++)
      items[i].style.display = applies(items[i].dataset.when, trigger.dataset) ? '' : 'none';
    menu.classList.add('open');
    // The card clips its content, so the menu is placed on the viewport below the trigger,
    // right edges aligned.
    var r = trigger.getBoundingClientRect();
    menu.style.top = (r.bottom + 4) + 'px';
    menu.style.right = (document.documentElement.clientWidth - r.right) + 'px';
    menu.style.left = 'auto';
    openTrigger = trigger;
  }

  function updateSelection() {
    var n = list.selectedCount();
    selectionBox.hidden = n === 0;
    selectionCount.textContent = n + '件を選択中';
    mergeBtn.disabled = n < 2;
    bulkDeleteBtn.disabled = n < 1;
    var total = list.allRows().length;
    selectAll.checked = total > 0 && n === total;
  }

  table.addEventListener('click', function (e) {
    var trigger = e.target.closest('.menu-trigger');
    if (trigger) {
      e.preventDefault();
      e.stopPropagation();
      openMenu(trigger);
      return;
    }
    var actionEl = e.target.closest('[data-action]');
    if (actionEl) {
      e.preventDefault();
      send(actionEl.dataset.action, actionEl.dataset.id);
    }
  });
  table.addEventListener('change', function (e) {
    if (e.target === selectAll) {
      list.selectAll(selectAll.checked);
    } else if (e.target.classList.contains('row-check')) {
      list.setSelected(e.target.dataset.id, e.target.checked);
      updateSelection();
    }
  });

  var menus = document.querySelectorAll('.dropdown-menu');
  for (var m = 0; m < menus.length; m++) {
    menus[m].addEventListener('click', function (e) {
      e.stopPropagation();
      var item = e.target.closest('[data-menu-action]');
      var id = this.dataset.id;
      if (!item || item.disabled) return;
      closeMenus();
      send(item.dataset.menuAction, id);
    });
  }
  document.addEventListener('click', closeMenus);
  window.addEventListener('scroll', closeMenus, true);

  mergeBtn.addEventListener('click', function () {
    var ids = list.selectedIds().join(',');
    if (ids) send('quote-merge', ids);
  });
  bulkDeleteBtn.addEventListener('click', function () {
    var ids = list.selectedIds().join(',');
    if (ids) send('quote-delete-bulk', ids);
  });
  var combinedBtn = document.getElementById('combinedBtn');
  if (combinedBtn) {
    combinedBtn.addEventListener('click', function () {
      send('combined-invoice-open', '1');
    });
  }

  document.getElementById('newBtn').addEventListener('click', function () {
    send(invoicesOnly ? 'quote-new-invoice' : 'quote-new', '1');
  });

  search.addEventListener('input', function () {
    closeMenus();
    list.setQuery(search.value);
    updateOwed();
    window.quoteList.lastFilterAt = performance.now();
  });
  if (payFilter) {
    payFilter.addEventListener('change', function () {
      closeMenus();
      // To the top first, so that the list draws once, there: scrolling after the draw would lay
      // the page out again at once and draw it a second time on the scroll.
      options_scrollTop();
      list.refresh();
      updateOwed();
      window.quoteList.lastFilterAt = performance.now();
    });
  }
  function options_scrollTop() { document.getElementById('listScroll').scrollTop = 0; }

  makeColumnsResizable('quoteTable');

  // Beside the quote panel the pane is too narrow for every column at its own width.
  var scale = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--font-scale')) || 1;
  function fitColumns() {
    var narrow = document.documentElement.clientWidth < 1270 * scale;
    if (narrow !== screen.classList.contains('narrow')) {
      screen.classList.toggle('narrow', narrow);
      list.relayout();
    }
  }
  window.addEventListener('resize', fitColumns);
  fitColumns();
  keepFolds(list);

  // The application hands the rows over here, first after the page has loaded and again after
  // every change of the documents; scroll position, query and ticked rows stay.
  window.quoteList = {
    list: list,
    loaded: false,
    setData: function (rows) {
      closeMenus();
      list.setData(rows);
      this.loaded = true;
      updateOwed();
      this.lastDataAt = performance.now();
    },
    // Only the documents that changed (see VirtualList.patch); the rest stays as it is.
    patch: function (change) {
      closeMenus();
      list.patch(change);
      updateOwed();
      this.lastDataAt = performance.now();
    },
    // Replaces the rows with these ids (a payment recorded, a reminder prepared) and keeps the rest.
    updateRows: function (changed) {
      list.patch({ rows: changed });
      updateOwed();
      this.lastDataAt = performance.now();
    },
    // The status filter as the application sets it ("overdue", "open", ...).
    setPayFilter: function (value) {
      if (!payFilter) return;
      payFilter.value = value;
      list.refresh();
      updateOwed();
    }
  };
})();
