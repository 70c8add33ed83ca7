// The spreadsheet viewer: the sheet tabs.
function showSheet(i) {
  var tabs = document.querySelectorAll('.sheet-tab');
  for (var k = 0; k < tabs.length; k++) {
    if (k === i) tabs[k].classList.add('active'); else tabs[k].classList.remove('active');
  }
  var panels = document.querySelectorAll('.sheet-panel');
  for (var k = 0; k < panels.length; k++) {
    if (panels[k].id === 'sheet-' + i) panels[k].classList.add('active'); else panels[k].classList.remove('active');
  }
}
