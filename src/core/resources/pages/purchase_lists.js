// What the sales and inventory screens share: the bridge message, escaping, whole-yen figures,
// the period filters kept in the tab's sessionStorage, and the row menus placed on the viewport.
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

  // The folded explanations open on a click and stay the way the user left them, in every tab
  // and after a redraw (the browser's storage; refused storage keeps them folded).
  var FOLD_KEY = 'velorande.fold.';
  function keepFolds(list) {
    var folds = document.querySelectorAll('details.fold[id]');
    Array.prototype.forEach.call(folds, function (d) {
      try {
        d.open = window.localStorage.getItem(FOLD_KEY + d.id) === '1';
      } catch (e) { d.open = false; }
      d.addEventListener('toggle', function () {
        try {
          window.localStorage.setItem(FOLD_KEY + d.id, d.open ? '1' : '0');
        } catch (e) { /* storage refused: the state lasts for this page */ }
        // The list's height changed without a resize of the window: draw the rows that now show.
        if (list) list.redraw();
      });
    });
  }

  return {
    fitColumns: fitColumns, keepFolds: keepFolds,
    esc: esc, grouped: grouped, yen: yen, periodSuffix: periodSuffix, loadFilters: loadFilters, saveFilters: saveFilters,
    fillYears: fillYears, selectValue: selectValue, periodMatches: periodMatches,
    closeMenus: closeMenus, openMenu: openMenu
  };
})();
