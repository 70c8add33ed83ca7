// The archive screen. The search runs in the application: the form is sent as JSON
// (archive-search) and the found rows come back (window.archivePage.setData) as arrays:
// [id, date, total, counterparty, kind, number, version, late, methods, first_sent, cancelled, replaced, file].
(function () {
  var ID = 0, DATE = 1, TOTAL = 2, PARTY = 3, KIND = 4, NUMBER = 5, VERSION = 6, LATE = 7, METHODS = 8,
      SENT = 9, CANCELLED = 10, REPLACED = 11, FILE = 12;
  var STORAGE_KEY = 'orvane.archive.query';
  var P = purchaseLists, esc = P.esc, num = P.grouped;
  var table = document.getElementById('archiveTable');
  var form = document.getElementById('searchForm');
  var fields = {
    from: document.getElementById('dateFrom'), to: document.getElementById('dateTo'),
    min: document.getElementById('amountMin'), max: document.getElementById('amountMax'),
    party: document.getElementById('party'), kind: document.getElementById('kind'),
    number: document.getElementById('number')
  };

  function cell(text, cls) {
    var t = esc(text);
    return '<td' + (cls ? ' class="' + cls + '"' : '') + ' title="' + t + '">' + t + '</td>';
  }

  function rowHtml(r) {
    var id = esc(r[ID]);
    var tags = '';
    if (r[CANCELLED] === 1) tags += ' <span class="tag cancelled" title="書類は削除されました（保管ファイルは残ります）">取消</span>';
    return '<tr data-id="' + id + '" title="' + esc(r[FILE]) + '">' + cell(r[DATE]) +
      '<td class="num">' + num(r[TOTAL]) + '円</td>' + cell(r[PARTY] === '' ? '(未入力)' : r[PARTY]) +
      cell(r[KIND]) + cell(r[NUMBER]) +
      '<td class="num">' + (r[REPLACED] === 1 ? '<span class="faint" title="新しい版があります">' : '<span>') +
      'v' + esc(r[VERSION]) + '</span></td>' +
      '<td>' + esc(r[METHODS]) + tags + '</td>' + cell(r[SENT]) +
      '<td class="ops"><button type="button" class="btn" data-action="archive-open" data-id="' + id +
      '">開く</button><button type="button" class="btn" data-action="archive-history" data-id="' + id +
      '">版と履歴</button></td></tr>';
  }

  var list = new VirtualList({
    scroller: document.getElementById('listScroll'),
    body: table.tBodies[0],
    columns: 9,
    rowHtml: rowHtml,
    rowId: function (r) { return String(r[ID]); },
    searchKey: function () { return ''; },
    emptyHtml: '<tr><td colspan="9" class="empty">条件に合う保管書類はありません</td></tr>'
  });

  function query() {
    var q = {};
    Object.keys(fields).forEach(function (k) { q[k] = fields[k].value; });
    return q;
  }

  function runSearch() {
    var q = query();
    try { localStorage.setItem(STORAGE_KEY, JSON.stringify(q)); } catch (e) { /* private mode */ }
    window.archivePage.searchSentAt = performance.now();
    send('archive-search', JSON.stringify(q));
  }

  form.addEventListener('submit', function (e) { e.preventDefault(); runSearch(); });
  document.getElementById('clearBtn').addEventListener('click', function () {
    Object.keys(fields).forEach(function (k) { fields[k].value = ''; });
    runSearch();
  });
  table.addEventListener('click', function (e) {
    var el = e.target.closest('[data-action]');
    if (!el) return;
    e.preventDefault();
    send(el.dataset.action, el.dataset.id);
  });
  document.getElementById('receivedBtn').addEventListener('click', function () { send('archive-add-received', '1'); });
  document.getElementById('exportBtn').addEventListener('click', function () { send('archive-export', '1'); });
  document.getElementById('checkBtn').addEventListener('click', function () { send('archive-check', '1'); });
  document.getElementById('lateBtn').addEventListener('click', function () { send('archive-late', '1'); });
  document.getElementById('lateDismissBtn').addEventListener('click', function () {
    document.getElementById('lateBanner').hidden = true;
    send('archive-late-dismiss', '1');
  });
  document.getElementById('rulesLink').addEventListener('click', function (e) {
    e.preventDefault();
    send('archive-rules', '1');
  });

  makeColumnsResizable('archiveTable');

  window.archivePage = {
    list: list,
    loaded: false,
    query: query,
    setData: function (rows, meta) {
      meta = meta || {};
      var late = meta.unarchived || 0;
      document.getElementById('lateBanner').hidden = late <= 0 || meta.dismissed;
      document.getElementById('lateTitle').textContent = '保管ファイルのない書類が ' + late + ' 件あります';
      var box = document.getElementById('errorBox');
      box.hidden = !meta.error;
      box.textContent = meta.error || '';
      if (!meta.error) {
        list.setData(rows);
        document.getElementById('countText').textContent = num(rows.length) + '件';
        document.getElementById('sumText').textContent = P.yen(meta.sum || 0);
      }
      // The search of the last visit is asked for once the first rows are in.
      if (!this.loaded) {
        this.loaded = true;
        var stored = null;
        try { stored = JSON.parse(localStorage.getItem(STORAGE_KEY) || 'null'); } catch (e) { stored = null; }
        if (stored && Object.keys(fields).some(function (k) { return stored[k]; })) {
          Object.keys(fields).forEach(function (k) { fields[k].value = stored[k] || ''; });
          runSearch();
        }
      }
      this.lastDataAt = performance.now();
    }
  };
})();
