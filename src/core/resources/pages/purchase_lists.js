// What the sales and inventory screens share: the bridge message, escaping, whole-yen figures,
// the period filters kept in the tab's sessionStorage, the filter bar and pending banner, and the
// row menus placed on the viewport.
function send(action, arg) {
  console.log("velorande:" + action + ":" + arg);
}
var purchaseLists = (function () {
  function esc(text) {
    return String(text).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  }

  // A whole number with a comma every three digits (what the application wrote already rounded).
  function grouped(n) {
    var s = String(Math.abs(Math.round(Number(n) || 0)));
    for (var i = s.length - 3; i > 0; i -= 3) s = s.slice(0, i) + ',' + s.slice(i);
    return (n < 0 ? '-' : '') + s;
  }

  // Whole yen with the browser's rounding (halves upwards) and Japanese separators.
  function yen(n) {
    return Math.round(n).toLocaleString('ja-JP') + '円';
  }

  function periodSuffix(y, m) {
    var month = m ? String(parseInt(m, 10)) : '';
    if (y && month) return '（' + y + '年' + month + '月）';
    if (y) return '（' + y + '年）';
    if (month) return '（' + month + '月）';
    return '';
  }

  // The filters live in the tab's storage, where the browser keeps it; any failure leaves them empty.
  function loadFilters(key) {
    try {
      var v = JSON.parse(window.sessionStorage.getItem(key) || 'null');
      return v && typeof v === 'object' ? v : {};
    } catch (e) {
      return {};
    }
  }
  function saveFilters(key, filters) {
    try {
      window.sessionStorage.setItem(key, JSON.stringify(filters));
    } catch (e) { /* storage refused: the filters only last for this page */ }
  }

  // The years that occur, newest first, as options after "年：すべて"; the choice stays when it
  // still exists.
  function fillYears(select, dates, wanted) {
    var seen = {}, years = [];
    for (var i = 0; i < dates.length; i++) {
      var y = String(dates[i]).slice(0, 4);
      if (/^\d{4}$/.test(y) && !seen[y]) { seen[y] = true; years.push(y); }
    }
    years.sort(function (a, b) { return a < b ? 1 : a > b ? -1 : 0; });
    var html = '<option value="">年：すべて</option>';
    for (var j = 0; j < years.length; j++)
      html += '<option value="' + years[j] + '">' + years[j] + '年</option>';
    select.innerHTML = html;
    select.value = seen[wanted] ? wanted : '';
  }

  function selectValue(select, value) {
    select.value = value || '';
    if (select.value !== (value || '')) select.value = '';
  }

  // A row's period and state against the chosen filters.
  function periodMatches(ym, y, m) {
    return (!y || ym.slice(0, 4) === y) && (!m || ym.slice(5, 7) === m);
  }

  // One menu open at a time, placed with fixed positioning 4 pixels below its trigger so that the
  // scrolling table does not cut it; a second click on the trigger, any other click and any
  // scroll close it.
  var openTrigger = null;
  function closeMenus() {
    var open = document.querySelectorAll('.dropdown-menu.open');
    for (var i = 0; i < open.length; i++) open[i].classList.remove('open');
    openTrigger = null;
  }
  function openMenu(trigger, menu, fill) {
    var same = openTrigger !== null && openTrigger.dataset.menu === trigger.dataset.menu &&
      openTrigger.dataset.id === trigger.dataset.id;
    closeMenus();
    if (same || !menu) return;
    menu.dataset.id = trigger.dataset.id;
    if (fill) fill(menu, trigger);
    menu.classList.add('open');
    var r = trigger.getBoundingClientRect();
    menu.style.top = (r.bottom + 4) + 'px';
    var left = Math.min(r.left, document.documentElement.clientWidth - menu.offsetWidth - 8);
    menu.style.left = Math.max(0, left) + 'px';
    openTrigger = trigger;
  }
  document.addEventListener('click', closeMenus);
  window.addEventListener('scroll', closeMenus, true);

  // Beside the quote panel the pane is too narrow for every column at its own width: the class
  // "narrow" lets the less-used columns give way (the same width as the quote list's).
  function fitColumns(screen, list) {
    var scale = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--font-scale')) || 1;
    function fit() {
      var narrow = document.documentElement.clientWidth < 1270 * scale;
      if (narrow !== screen.classList.contains('narrow')) {
        screen.classList.toggle('narrow', narrow);
        list.relayout();
      }
    }
    window.addEventListener('resize', fit);
    fit();
  }

  function byId(id) { return document.getElementById(id); }

  // The filter bar of a list: the year, month and registration-number filters, kept under key,
  // and the search box. onFilter runs after a filter changed, onSearch(query) after a keystroke.
  function filterBar(key, onFilter, onSearch) {
    var year = byId('yearFilter'), month = byId('monthFilter'), reg = byId('regFilter');
    var search = byId('searchInput');
    var stored = loadFilters(key);
    var restored = false;
    var values = { y: '', m: '', r: '' };
    function read() {
      values = { y: year.value, m: month.value, r: reg.value };
      saveFilters(key, values);
      byId('periodSuffix').textContent = periodSuffix(values.y, values.m);
    }
    [year, month, reg].forEach(function (s) {
      s.addEventListener('change', function () { read(); onFilter(); });
    });
    search.addEventListener('input', function () { closeMenus(); onSearch(search.value); });
    return {
      // A row of this date (yyyy-mm-dd...) and registration state against the chosen filters.
      matches: function (date, regState) {
        return periodMatches(date.slice(0, 7), values.y, values.m) && (!values.r || regState === values.r);
      },
      // New rows: the years follow their dates; the first rows bring back the stored filters.
      setDates: function (dates) {
        fillYears(year, dates, restored ? year.value : (stored.y || ''));
        if (!restored) {
          selectValue(month, stored.m);
          selectValue(reg, stored.r);
          restored = true;
        }
        read();
      }
    };
  }

  function showPending(pending) {
    byId('pendingBanner').hidden = pending <= 0;
    byId('pendingTitle').textContent = '⚠ 確認待ちの突合が ' + pending + ' 件あります';
  }

  // Clicks in a list: a menu trigger opens the menu menuFor(trigger) gives, filled by
  // fillFor(trigger); an element with data-action sends it with its data-id.
  function onListClick(table, menuFor, fillFor) {
    table.addEventListener('click', function (e) {
      var trigger = e.target.closest('.menu-trigger');
      if (trigger) {
        e.preventDefault();
        e.stopPropagation();
        openMenu(trigger, menuFor(trigger), fillFor(trigger));
        return;
      }
      var actionEl = e.target.closest('[data-action]');
      if (actionEl) {
        e.preventDefault();
        send(actionEl.dataset.action, actionEl.dataset.id);
      }
    });
  }

  // A menu item sends its action with the row the menu was opened for (and its data-line, if any).
  function onMenuClick(menu) {
    menu.addEventListener('click', function (e) {
      e.stopPropagation();
      var item = e.target.closest('[data-menu-action]');
      if (!item) return;
      var id = menu.dataset.id;
      closeMenus();
      send(item.dataset.menuAction, item.dataset.line ? id + ':' + item.dataset.line : id);
    });
  }

  return {
    fitColumns: fitColumns,
    esc: esc, grouped: grouped, yen: yen, periodSuffix: periodSuffix, loadFilters: loadFilters, saveFilters: saveFilters,
    fillYears: fillYears, selectValue: selectValue, periodMatches: periodMatches,
    closeMenus: closeMenus, openMenu: openMenu, filterBar: filterBar, showPending: showPending,
    onListClick: onListClick, onMenuClick: onMenuClick
  };
})();
