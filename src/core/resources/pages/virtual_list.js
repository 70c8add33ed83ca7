// A list that draws only the rows in view. The rows live in the page as plain data; the table
// body holds a spacer above, the rows around the visible window and a spacer below, so the DOM
// stays a few dozen rows long whatever the data. Filtering, selection and sums run over the
// data, not over the DOM, and survive new data: setData keeps the scroll position, the query and
// the ticked ids that still exist. After a change the application sends only what changed: patch
// puts rows in by id (replaced or added after the row the application names) and takes rows out,
// keeping the rest of the data, its order, the query, the ticks and the scroll position.
//
// options: scroller (the element that scrolls), body (the tbody), columns (the count of columns in
//   view, or a function giving it, for the spacers),
//   rowHtml(row) -> '<tr ...>…</tr>', rowId(row) -> text, searchKey(row) -> lower-cased text,
//   emptyHtml (the body when there is no data at all), onChange() after every draw,
//   matches(row) optional extra filter beside the query.
function VirtualList(options) {
  var self = this;
  // Rows drawn beyond the view on each side (about 250 px), so that a scroll shows rows at once.
  // Each row drawn costs layout on every filter: twelve made a status filter of ten thousand
  // invoices take half as long again as six.
  var OVERSCAN = 6;
  var rows = [];
  var keys = [];
  var shown = [];          // indexes into rows, in order
  var query = '';
  var selected = {};       // id -> true
  var selectedCount = 0;
  var rowHeight = 0;
  var heightChecked = false; // the rows' real height seen equal to rowHeight since the last measure
  var drawnFirst = -1, drawnLast = -1;
  // What the body holds between its spacers when it was drawn whole or row by row: each row's
  // html, the count shown, the row height and the columns of the spacers. A patch redraws only
  // the rows whose html changed when all of these are as they were.
  var drawnHtml = null, drawnTotal = -1, drawnStep = 0, drawnColumns = -1;
  var framePending = false;

  // The spacers span the columns in view: a wider span would make columns of its own.
  function spacer(height) {
    var columns = columnsNow();
    return '<tr class="vl-spacer" aria-hidden="true"><td colspan="' + columns +
      '" style="height:' + height + 'px;padding:0;border:0"></td></tr>';
  }

  function columnsNow() {
    return typeof options.columns === 'function' ? options.columns() : options.columns;
  }

  function measure() {
    if (rowHeight > 0 || shown.length === 0) return;
    drawnHtml = null;
    options.body.innerHTML = options.rowHtml(rows[shown[0]]);
    var tr = options.body.rows[0];
    var height = tr ? tr.getBoundingClientRect().height : 0;
    if (height < 4) { rowHeight = 0; return; } // not laid out yet (hidden tab): measured on the next draw
    rowHeight = height;
    heightChecked = false;
    // Every row gets exactly this height, so a row's place follows from its index.
    document.documentElement.style.setProperty('--vl-row-height', rowHeight + 'px');
  }

  // The same window over the same rows: only the rows whose html changed are put in anew, so a
  // change of one row lays out one row. False when the body must be drawn whole.
  function redrawChangedRows(first, last, step) {
    if (drawnHtml === null || first !== drawnFirst || last !== drawnLast || shown.length !== drawnTotal ||
        step !== drawnStep || columnsNow() !== drawnColumns || options.body.rows.length !== last - first + 2)
      return false;
    var fresh = [], changed = [];
    for (var i = first; i < last; i++) {
      var html = options.rowHtml(rows[shown[i]]);
      fresh.push(html);
      if (html !== drawnHtml[i - first]) changed.push(i - first);
    }
    // Rows moved (one added or taken out in view): one body is cheaper than many single rows.
    if (changed.length > 4) return false;
    var holder = document.createElement('tbody');
    for (var k = 0; k < changed.length; k++) {
      holder.innerHTML = fresh[changed[k]];
      if (holder.rows.length !== 1) return false;
      options.body.replaceChild(holder.rows[0], options.body.rows[changed[k] + 1]);
    }
    drawnHtml = fresh;
    return true;
  }

  function draw(force, remeasured, rowsOnly) {
    framePending = false;
    if (rows.length === 0) {
      var empty = typeof options.emptyHtml === 'function' ? options.emptyHtml() : options.emptyHtml;
      options.body.innerHTML = empty || '';
      drawnFirst = drawnLast = -1;
      drawnHtml = null;
      if (options.onChange) options.onChange();
      return;
    }
    measure();
    var step = rowHeight || 32;
    var scroller = options.scroller;
    // The body's offset inside the table is the header's height: rows start below it.
    var top = scroller.scrollTop - options.body.offsetTop;
    var first = Math.max(0, Math.floor(Math.max(0, top) / step) - OVERSCAN);
    var visible = Math.ceil(Math.max(scroller.clientHeight, 600) / step) + 2 * OVERSCAN;
    var last = Math.min(shown.length, first + visible);
    if (!force && first === drawnFirst && last === drawnLast) return;
    if (rowsOnly && rowHeight > 0 && redrawChangedRows(first, last, step)) {
      if (options.onChange) options.onChange();
      return;
    }
    drawnFirst = first;
    drawnLast = last;
    var rowsHtml = [];
    for (var i = first; i < last; i++) rowsHtml.push(options.rowHtml(rows[shown[i]]));
    options.body.innerHTML = spacer(first * step) + rowsHtml.join('') + spacer((shown.length - last) * step);
    drawnHtml = rowsHtml;
    drawnTotal = shown.length;
    drawnStep = step;
    drawnColumns = columnsNow();
    // A row among others can come out taller than the one measured alone (borders, the columns'
    // final widths): take the height the rows really have, so that places follow from indexes.
    // Once seen right it stays right until the layout changes (relayout, resize): asking again
    // would lay the page out a second time on every filter and scroll.
    if (!remeasured && !heightChecked && rowHeight > 0 && last - first > 2) {
      var real = options.body.rows[2].getBoundingClientRect().height;
      if (real >= 4 && Math.abs(real - rowHeight) > 0.25) {
        rowHeight = real;
        document.documentElement.style.setProperty('--vl-row-height', rowHeight + 'px');
        draw(true, true);
        return;
      }
      if (real >= 4) heightChecked = true;
    }
    if (options.onChange) options.onChange();
  }

  function schedule() {
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(function () { draw(false); });
  }

  function refilter() {
    shown = [];
    for (var i = 0; i < rows.length; i++) {
      if ((query === '' || keys[i].indexOf(query) !== -1) && (!options.matches || options.matches(rows[i])))
        shown.push(i);
    }
  }

  self.setData = function (newRows) {
    rows = newRows || [];
    keys = rows.map(function (r) { return options.searchKey(r); });
    var still = {};
    selectedCount = 0;
    for (var i = 0; i < rows.length; i++) {
      var id = options.rowId(rows[i]);
      if (selected[id]) { still[id] = true; selectedCount++; }
    }
    selected = still;
    refilter();
    draw(true);
  };
  // change: {rows: [row, ...], after: [id or null, ...], removed: [id, ...]}. after[i] is the id of
  // the row that rows[i] follows in the list's order (null: it comes first); the rows come in the
  // list's order, so a row may follow one added just before it. Without after[i] (after left out or
  // shorter) a row already in the data is replaced where it is, a new one comes first. Ids are
  // compared as rowId gives them.
  self.patch = function (change) {
    var removed = {};
    var moving = {};
    var i, id;
    var changedRows = change.rows || [];
    var after = change.after || [];
    var position = {};
    for (i = 0; i < rows.length; i++) position[options.rowId(rows[i])] = i;
    (change.removed || []).forEach(function (r) { removed[String(r)] = true; });
    for (i = 0; i < changedRows.length; i++) {
      id = options.rowId(changedRows[i]);
      if (after[i] === undefined && position[id] !== undefined) {
        // In place: the order does not change.
        rows[position[id]] = changedRows[i];
        keys[position[id]] = options.searchKey(changedRows[i]);
      } else {
        moving[id] = i;
      }
    }
    var keptRows = [], keptKeys = [];
    for (i = 0; i < rows.length; i++) {
      id = options.rowId(rows[i]);
      if (removed[id] || moving[id] !== undefined) continue;
      keptRows.push(rows[i]);
      keptKeys.push(keys[i]);
    }
    for (id in removed) {
      if (selected[id]) { delete selected[id]; selectedCount--; }
    }
    for (i = 0; i < changedRows.length; i++) {
      if (moving[options.rowId(changedRows[i])] !== i) continue;
      var at = 0;
      var prev = after[i] === null || after[i] === undefined ? null : String(after[i]);
      if (prev !== null) {
        // From the back: a new row usually follows one near where the last one went.
        for (var k = keptRows.length - 1; k >= 0; k--) {
          if (options.rowId(keptRows[k]) === prev) { at = k + 1; break; }
        }
      }
      keptRows.splice(at, 0, changedRows[i]);
      keptKeys.splice(at, 0, options.searchKey(changedRows[i]));
    }
    rows = keptRows;
    keys = keptKeys;
    refilter();
    draw(true, false, true);
  };
  self.setQuery = function (text) {
    query = (text || '').toLowerCase();
    refilter();
    // A new result starts at its top.
    options.scroller.scrollTop = 0;
    draw(true);
  };
  // Re-applies the extra filter after its inputs changed.
  self.refresh = function () { refilter(); draw(true); };
  self.redraw = function () { draw(true); };
  // After a change of the rows' layout (another column set, font size): their height anew.
  self.relayout = function () { rowHeight = 0; heightChecked = false; draw(true); };
  self.isSelected = function (id) { return selected[id] === true; };
  self.setSelected = function (id, on) {
    if (on && !selected[id]) { selected[id] = true; selectedCount++; }
    else if (!on && selected[id]) { delete selected[id]; selectedCount--; }
  };
  // Ticks or unticks every row of the data, rows hidden by the filter included.
  self.selectAll = function (on) {
    selected = {};
    selectedCount = 0;
    if (on) {
      for (var i = 0; i < rows.length; i++) { selected[options.rowId(rows[i])] = true; }
      selectedCount = rows.length;
    }
    draw(true);
  };
  self.selectedCount = function () { return selectedCount; };
  // The ticked ids in the order of the rows.
  self.selectedIds = function () {
    var ids = [];
    for (var i = 0; i < rows.length; i++) {
      var id = options.rowId(rows[i]);
      if (selected[id]) ids.push(id);
    }
    return ids;
  };
  self.rowById = function (id) {
    for (var i = 0; i < rows.length; i++) if (options.rowId(rows[i]) === id) return rows[i];
    return null;
  };
  self.allRows = function () { return rows; };
  self.shownRows = function () { return shown.map(function (i) { return rows[i]; }); };
  self.shownCount = function () { return shown.length; };

  options.scroller.addEventListener('scroll', schedule, { passive: true });
  window.addEventListener('resize', function () { heightChecked = false; draw(true); });
}
