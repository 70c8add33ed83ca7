// Resizable columns: widths are not kept; a re-rendered screen starts again from the widths it writes itself.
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
