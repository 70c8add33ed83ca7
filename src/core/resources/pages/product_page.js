// The product master screen. PRODUCTS (id → product) and SELECTED_ID (an id or null) are written
// before this script by the renderer.
var currentId = null;

function send(action, arg) {
  console.log("velorande:" + action + ":" + arg);
}

function field(id) {
  return document.getElementById(id);
}

function markActive(id) {
  for (var key in PRODUCTS) {
    var row = field("product-row-" + key);
    if (row)
      row.className = String(key) === String(id) ? "product-row active" : "product-row";
  }
}

// The rate choice (reduced for food and drink); a page without it saves the standard rate.
function setTaxClass(value) {
  var select = field("productTaxClass");
  if (select)
    select.value = value;
}

function taxClass() {
  var select = field("productTaxClass");
  return select && select.value === "1" ? 1 : 0;
}

function loadProduct(id) {
  var p = PRODUCTS[String(id)];
  if (!p)
    return;
  currentId = p.id;
  field("productName").value = p.name || "";
  field("productPrice").value = String(p.price || 0);
  field("productCost").value = String(p.cost || 0);
  field("productUnit").value = p.unit || "式";
  setTaxClass(p.tax_class === 1 ? "1" : "0");
  field("productNotes").value = p.notes || "";
  markActive(p.id);
}

function newProduct() {
  currentId = null;
  field("productName").value = "";
  field("productPrice").value = "";
  field("productCost").value = "";
  field("productUnit").value = "式";
  setTaxClass("0");
  field("productNotes").value = "";
  markActive(null);
}

function saveProduct() {
  var unit = field("productUnit").value;
  var data = {
    id: currentId,
    name: field("productName").value,
    // The amounts go as typed ("3,000", "３０００", "¥3,000円"): the application reads and checks
    // them, so the page and the other forms cannot read one text two ways.
    price: field("productPrice").value,
    cost: field("productCost").value,
    unit: unit.trim() === "" ? "式" : unit,
    tax_class: taxClass(),
    notes: field("productNotes").value
  };
  send("product-save", JSON.stringify(data));
}

function deleteProduct() {
  if (currentId === null)
    return;
  send("product-delete", String(currentId));
}

if (SELECTED_ID !== null)
  loadProduct(SELECTED_ID);
