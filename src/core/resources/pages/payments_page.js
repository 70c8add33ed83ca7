// 「入金管理」: the open invoices as rows [id, number, customer, project, issued, due, state, label,
// total, left, overdue_days, reminded, paid], handed over by window.paymentsList.setData. Grouped by
// due date (overdue first, as they come) or by customer, a heading row per customer with what it
// owes; the search and the overdue-only box filter; the sum owed follows what is shown.
function send(action, arg) {
  console.log("velorande:" + action + ":" + arg);
}
(function () {
  var ID = 0, NUMBER = 1, CUSTOMER = 2, PROJECT = 3, DUE = 5, STATE = 6, LABEL = 7, TOTAL = 8,
      LEFT = 9, REMINDED = 11;
  var HEADING = 'h';
  var table = document.getElementById('paymentsTable');
  var search = document.getElementById('searchInput');
  var groupSelect = document.getElementById('groupSelect');
  var overdueOnly = document.getElementById('overdueOnly');
  var selectAll = document.getElementById('selectAll');
  var selectionBox = document.getElementById('selectionActions');
  var selectionCount = document.getElementById('selectionCount');
  var owedSum = document.getElementById('owedSum');
  var source = [];

  function esc(text) {
    return String(text).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  }
  function yen(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',') + '円';
  }
  function isHeading(r) { return r[0] === HEADING; }

  function rowHtml(r) {
    if (isHeading(r))
      return '<tr class="group-row"><td colspan="9"><span class="group-name">' + esc(r[1] === '' ? '(未入力)' : r[1]) +
        '</span><span class="group-sum">' + r[2] + '件 / 未回収 ' + yen(r[3]) + '</span></td></tr>';
    var id = esc(r[ID]);
    var reminded = r[REMINDED] !== '' ? '<span class="reminded" title="督促メールを作成した日">督促 ' + esc(r[REMINDED]) + '</span>' : '';
    return '<tr data-id="' + id + '"><td><input type="checkbox" class="row-check" data-id="' + id + '"' +
      (list.isSelected(String(r[ID])) ? ' checked' : '') + '></td>' +
      '<td class="c-state"><span class="pay-badge pay-' + esc(r[STATE]) + '">' + esc(r[LABEL]) + '</span></td>' +
      '<td class="c-due">' + esc(r[DUE] === '' ? '（なし）' : r[DUE]) + '</td>' +
      '<td class="c-number">' + esc(r[NUMBER]) + '</td>' +
      '<td class="c-customer">' + esc(r[CUSTOMER] === '' ? '(未入力)' : r[CUSTOMER]) + '</td>' +
      '<td class="c-subject">' + esc(r[PROJECT]) + reminded + '</td>' +
      '<td class="num c-amount">' + yen(r[TOTAL]) + '</td><td class="num c-left">' + yen(r[LEFT]) + '</td>' +
      '<td class="ops c-ops"><button type="button" class="btn primary" data-action="payment-record" data-id="' + id +
      '">入金</button><button type="button" class="btn" data-action="payment-history" data-id="' + id +
      '">履歴</button>' + (r[STATE] === 'overdue'
        ? '<button type="button" class="btn warn" data-action="payment-remind" data-id="' + id + '">督促</button>' : '') +
      '</td></tr>';
  }

  var list = new VirtualList({
    scroller: document.getElementById('listScroll'),
    body: table.tBodies[0],
    columns: 9,
    rowHtml: rowHtml,
    rowId: function (r) { return isHeading(r) ? 'h:' + r[1] : String(r[ID]); },
    // The search and the overdue box filter here before the rows reach the list (see build), so
    // that each customer's heading sums what is shown; the list's own query stays empty.
    searchKey: function () { return ''; },
    emptyHtml: '<tr><td colspan="9" class="empty">未回収の請求書はありません</td></tr>',
    onChange: updateSelection
  });

  var keys = [];
  function wanted(r, i, q) {
    if (overdueOnly.checked && r[STATE] !== 'overdue') return false;
    return q === '' || keys[i].indexOf(q) !== -1;
  }

  // The rows to show: filtered here (so that each customer's heading sums what is shown), then in
  // due order as they came, or by customer with a heading each.
  function build() {
    var q = search.value.toLowerCase();
    var rows = source.filter(function (r, i) { return wanted(r, i, q); });
    var sum = 0;
    for (var i = 0; i < rows.length; i++) sum += rows[i][LEFT];
    shownOwed = { count: rows.length, sum: sum };
    if (groupSelect.value !== 'customer') return rows;
    var groups = {}, order = [];
    for (var j = 0; j < rows.length; j++) {
      var key = rows[j][CUSTOMER];
      if (!groups[key]) { groups[key] = []; order.push(key); }
      groups[key].push(rows[j]);
    }
    order.sort(function (a, b) { return a < b ? -1 : a > b ? 1 : 0; });
    var out = [];
    for (var k = 0; k < order.length; k++) {
      var g = groups[order[k]], owed = 0;
      for (var m = 0; m < g.length; m++) owed += g[m][LEFT];
      out.push([HEADING, order[k], g.length, owed]);
      Array.prototype.push.apply(out, g);
    }
    return out;
  }

  // The sum is written after the rows are drawn: a text changed before would make the list's
  // reading of its place lay the page out once more.
  var shownOwed = { count: 0, sum: 0 };
  function redraw() {
    list.setData(build());
    owedSum.textContent = '未回収 ' + shownOwed.count + '件 / ' + yen(shownOwed.sum);
    window.paymentsList.owed = shownOwed.sum;
    window.paymentsList.lastFilterAt = performance.now();
  }

  function updateSelection() {
    var n = list.selectedIds().filter(function (id) { return id.indexOf('h:') !== 0; }).length;
    selectionBox.hidden = n === 0;
    selectionCount.textContent = n + '件を選択中';
  }

  function ticked() {
    return list.selectedIds().filter(function (id) { return id.indexOf('h:') !== 0; }).join(',');
  }

  table.addEventListener('click', function (e) {
    var actionEl = e.target.closest('[data-action]');
    if (actionEl) {
      e.preventDefault();
      send(actionEl.dataset.action, actionEl.dataset.id);
    }
  });
  table.addEventListener('change', function (e) {
    if (e.target === selectAll) {
      list.selectAll(selectAll.checked);
      updateSelection();
    } else if (e.target.classList.contains('row-check')) {
      list.setSelected(e.target.dataset.id, e.target.checked);
      updateSelection();
    }
  });
  document.getElementById('markPaidBtn').addEventListener('click', function () {
    var ids = ticked();
    if (ids) send('payments-mark-paid', ids);
  });
  document.getElementById('remindBtn').addEventListener('click', function () {
    var ids = ticked();
    if (ids) send('payment-remind', ids);
  });
  search.addEventListener('input', function () { document.getElementById('listScroll').scrollTop = 0; redraw(); });
  groupSelect.addEventListener('change', redraw);
  overdueOnly.addEventListener('change', redraw);
  makeColumnsResizable('paymentsTable');

  window.paymentsList = {
    list: list,
    loaded: false,
    setData: function (rows) {
      source = rows || [];
      keys = source.map(function (r) { return [r[NUMBER], r[CUSTOMER], r[PROJECT], r[DUE]].join(' ').toLowerCase(); });
      redraw();
      this.loaded = true;
      this.lastDataAt = performance.now();
    },
    setGroup: function (value) { groupSelect.value = value; redraw(); }
  };
})();
