// The resizable-column tables of the list screens.
#include "screens/list_table.h"

namespace orvane {

const QString RESIZABLE_TABLE_CSS = QStringLiteral(R"CSS(
.table-scroll { overflow-x: auto; }
table.resizable { table-layout: fixed; width: 100%; }
table.resizable th, table.resizable td { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
table.resizable th { position: relative; }
table.resizable .col-resizer {
  position: absolute; top: 0; right: 0; width: 6px; height: 100%;
  cursor: col-resize; user-select: none; -webkit-user-select: none;
}
table.resizable .col-resizer:hover, table.resizable .col-resizer.resizing { background: rgba(96, 165, 250, 0.5); }
)CSS");

// Widths are not kept: a re-rendered screen starts again from the widths it writes itself.
const QString RESIZABLE_TABLE_SCRIPT = QStringLiteral(R"JS(
function makeColumnsResizable(tableId) {
  var table = document.getElementById(tableId);
  if (!table) return;
  var cells = table.querySelectorAll('thead th');
  Array.prototype.forEach.call(cells, function (th) {
    var handle = document.createElement('div');
    handle.className = 'col-resizer';
    th.appendChild(handle);
    // A header that sorts or selects on click must not react to the end of a drag.
    handle.addEventListener('click', function (e) { e.stopPropagation(); });
    handle.addEventListener('mousedown', function (e) {
      var startX = e.pageX;
      var startWidth = th.offsetWidth;
      var previousSelect = document.body.style.userSelect;
      handle.classList.add('resizing');
      document.body.style.userSelect = 'none';
      e.preventDefault();
      function onMove(ev) {
        th.style.width = Math.max(40, startWidth + (ev.pageX - startX)) + 'px';
      }
      function onUp() {
        handle.classList.remove('resizing');
        document.body.style.userSelect = previousSelect;
        document.removeEventListener('mousemove', onMove);
        document.removeEventListener('mouseup', onUp);
      }
      document.addEventListener('mousemove', onMove);
      document.addEventListener('mouseup', onUp);
    });
  });
}
)JS");

} // namespace orvane
