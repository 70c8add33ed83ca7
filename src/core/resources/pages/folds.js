// Explanations and banners folded to one line (details.fold with an id): a click opens them, and
// they stay the way the user left them, in every tab and after a redraw (the browser's storage;
// refused storage keeps them folded). list: the virtual list below them, drawn again when its
// height changes without a resize of the window.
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
      if (list) list.redraw();
    });
  });
}
