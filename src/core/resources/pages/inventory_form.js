// The form of a purchase entered by hand: the live preview of the total and the data sent back.
(function () {
  var form = document.getElementById('manualForm');
  var quantity = document.getElementById('quantity');
  var price = document.getElementById('unitPrice');
  // The 税抜き choice: checked when the typed price is without tax.
  var taxSwitch = document.getElementById('taxSwitch');
  var taxIncluded = document.getElementById('taxIncluded');
  var rate = document.getElementById('taxRate');

  function number(text, fallback) {
    var v = parseFloat(String(text).trim());
    return isFinite(v) ? v : fallback;
  }
  function plain(v) { return v.toLocaleString('ja-JP'); }

  // Never stores anything: the figures only show what the save will compute.
  function preview() {
    var q = number(quantity.value, 0), p = number(price.value, 0), r = number(rate.value, 0.10);
    var unit = p, calc;
    var priceText = price.value.trim() === '' ? '0' : plain(p);
    if (taxSwitch.checked) {
      unit = Math.round(p * (1 + r));
      calc = plain(q) + ' × ' + priceText + '円(税抜) → ' + plain(unit) + '円(税込)';
    } else {
      calc = plain(q) + ' × ' + priceText;
    }
    document.getElementById('calcText').textContent = calc;
    document.getElementById('totalDisplay').textContent = plain(Math.round(q * unit)) + '円（税込）';
    document.getElementById('priceLabel').textContent = taxSwitch.checked ? '単価（円・税抜き＝原価）' : '単価（円・税込み）';
  }

  function data() {
    var id = form.dataset.mirrorId;
    return JSON.stringify({
      mirror_id: id ? parseInt(id, 10) : null,
      item_name: document.getElementById('itemName').value,
      quantity: quantity.value,
      unit_price: price.value,
      entered_as_exclusive: taxSwitch.checked,
      tax_rate: rate.value,
      purchase_date: document.getElementById('purchaseDate').value,
      supplier_name: document.getElementById('supplierName').value,
      supplier_address: document.getElementById('supplierAddress').value
    });
  }

  [quantity, price].forEach(function (e) { e.addEventListener('input', preview); });
  [taxSwitch, taxIncluded, rate].forEach(function (e) { e.addEventListener('change', preview); });
  document.getElementById('saveBtn').addEventListener('click', function () { send('inventory-manual-save', data()); });
  var more = document.getElementById('saveContinueBtn');
  if (more) more.addEventListener('click', function () { send('inventory-manual-save-continue', data()); });
  function close(e) { e.preventDefault(); send('inventory-manual-form-close', '1'); }
  document.getElementById('backLink').addEventListener('click', close);
  document.getElementById('cancelBtn').addEventListener('click', close);
  preview();
  window.inventoryForm = { data: data, preview: preview };
})();
