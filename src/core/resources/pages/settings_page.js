// The settings screen. PLACEHOLDER_LABELS (key → label of each placeholder chip) and DEFAULT_HTML
// (template field → editor HTML of its default text) are written before this script by the renderer.
var PLAIN_FIELDS_HEAD = ["theme", "font_scale", "default_margin_rate"];
var TEMPLATE_FIELDS = ["email_subject_template", "email_body_template",
                       "fax_cover_subject_template", "fax_cover_message_template",
                       "reminder_subject_template", "reminder_body_template"];
var PLAIN_FIELDS_TAIL = ["company_name", "representative_name", "company_address", "company_phone",
                         "company_email", "invoice_registration_number", "bank_name", "bank_branch",
                         "account_type", "account_number", "account_holder"];
var MULTI_LINE = { email_body_template: true, fax_cover_message_template: true, reminder_body_template: true };
var GROUP_OF = { email_subject_template: "mail", email_body_template: "mail",
                 fax_cover_subject_template: "fax", fax_cover_message_template: "fax",
                 reminder_subject_template: "reminder", reminder_body_template: "reminder" };
// The editor of each group that last had the focus; the subject editor until one is focused.
var lastEditor = { mail: "email_subject_template", fax: "fax_cover_subject_template",
                   reminder: "reminder_subject_template" };
var savedRanges = {};
// Zero-width space that keeps the caret in front of a chip (see insertNodes); never stored.
var CARET_HOLDER = "\u200B";

function send(action, arg) {
  console.log("velorande:" + action + ":" + arg);
}

function field(id) {
  return document.getElementById(id);
}

function jumpTo(id) {
  var target = field(id);
  if (target && target.scrollIntoView)
    target.scrollIntoView({ behavior: "smooth", block: "start" });
  return false;
}

// The template editor a node lies in, or null.
function editorOf(node) {
  while (node) {
    if (node.nodeType === 1 && node.getAttribute && node.getAttribute("data-template"))
      return node;
    node = node.parentNode;
  }
  return null;
}

function inside(editor, range) {
  return !!range && editor.contains(range.startContainer) && editor.contains(range.endContainer);
}

function makeChip(key) {
  var chip = document.createElement("span");
  chip.className = "chip";
  chip.setAttribute("contenteditable", "false");
  chip.setAttribute("data-key", key);
  chip.textContent = PLACEHOLDER_LABELS[key];
  return chip;
}

function placeCaretAfter(editor, node) {
  var range = document.createRange();
  range.setStartAfter(node);
  range.collapse(true);
  editor.focus();
  var selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  savedRanges[editor.getAttribute("data-template")] = range.cloneRange();
}

// Puts the nodes at the caret of the editor (replacing a selection), or at its end when the caret is
// elsewhere, and leaves the caret after the last of them.
function insertNodes(editor, nodes, range) {
  if (nodes.length === 0)
    return;
  var fragment = document.createDocumentFragment();
  for (var i = 0; i < nodes.length; i++)
    fragment.appendChild(nodes[i]);
  var last = nodes[nodes.length - 1];
  if (inside(editor, range)) {
    range.deleteContents();
    range.insertNode(fragment);
  } else {
    editor.appendChild(fragment);
  }
  // A line break as the very last node shows no new line; a second one keeps it visible (and is
  // dropped again on save, which trims the ends).
  if (last.nodeName === "BR" && !last.nextSibling)
    editor.appendChild(document.createElement("br"));
  // A caret between an inserted node and a chip has no text to stand in, and the browser moves
  // typed text past the chip. A zero-width space in front of the chip holds the caret there; it is
  // dropped again when the editor is read back.
  if (isChip(last.nextSibling)) {
    var holder = document.createTextNode(CARET_HOLDER);
    editor.insertBefore(holder, last.nextSibling);
    placeCaretIn(editor, holder, holder.nodeValue.length);
    return;
  }
  placeCaretAfter(editor, last);
  markEmpty(editor);
}

function isChip(node) {
  return !!node && node.nodeType === 1 && node.getAttribute && !!node.getAttribute("data-key");
}

function placeCaretIn(editor, textNode, offset) {
  var range = document.createRange();
  range.setStart(textNode, offset);
  range.collapse(true);
  editor.focus();
  var selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  savedRanges[editor.getAttribute("data-template")] = range.cloneRange();
}

function currentRange(editor) {
  var selection = window.getSelection();
  if (selection && selection.rangeCount > 0) {
    var range = selection.getRangeAt(0);
    if (inside(editor, range))
      return range;
  }
  return null;
}

function insertPlaceholder(group, key) {
  var editor = field("f-" + lastEditor[group]);
  if (!editor || !PLACEHOLDER_LABELS.hasOwnProperty(key))
    return;
  insertNodes(editor, [makeChip(key)], savedRanges[lastEditor[group]]);
}

function textNodes(text) {
  var nodes = [];
  var lines = String(text).split(/\r\n|\r|\n/);
  for (var i = 0; i < lines.length; i++) {
    if (i > 0)
      nodes.push(document.createElement("br"));
    if (lines[i] !== "")
      nodes.push(document.createTextNode(lines[i]));
  }
  return nodes;
}

function resetTemplate(name) {
  var editor = field("f-" + name);
  if (!editor)
    return;
  editor.innerHTML = DEFAULT_HTML[name];
  delete savedRanges[name];
  markEmpty(editor);
}

// The editor's content as stored text: chips as "{key}", line-break elements as line breaks.
function readTemplate(node) {
  var out = "";
  var children = node.childNodes;
  for (var i = 0; i < children.length; i++) {
    var child = children[i];
    if (child.nodeType === 3) {
      out += child.nodeValue.split(CARET_HOLDER).join("");
    } else if (child.nodeType === 1) {
      var key = child.getAttribute ? child.getAttribute("data-key") : null;
      if (key && PLACEHOLDER_LABELS.hasOwnProperty(key))
        out += "{" + key + "}";
      else if (child.nodeName === "BR")
        out += "\n";
      else
        out += readTemplate(child);
    }
  }
  return out;
}

function valueOf(name) {
  var element = field("f-" + name);
  return element ? String(element.value) : "";
}

function saveSettings() {
  var data = {};
  var i;
  for (i = 0; i < PLAIN_FIELDS_HEAD.length; i++)
    data[PLAIN_FIELDS_HEAD[i]] = valueOf(PLAIN_FIELDS_HEAD[i]);
  for (i = 0; i < TEMPLATE_FIELDS.length; i++) {
    var editor = field("f-" + TEMPLATE_FIELDS[i]);
    data[TEMPLATE_FIELDS[i]] = editor ? readTemplate(editor) : "";
  }
  for (i = 0; i < PLAIN_FIELDS_TAIL.length; i++)
    data[PLAIN_FIELDS_TAIL[i]] = valueOf(PLAIN_FIELDS_TAIL[i]);
  send("settings-save", JSON.stringify(data));
}

// Marks an editor that holds no text, so that its style sheet shows the default text instead.
function markEmpty(editor) {
  editor.setAttribute("data-empty", readTemplate(editor).trim() === "" ? "true" : "false");
}

function setUpEditor(name) {
  var editor = field("f-" + name);
  if (!editor)
    return;
  editor.addEventListener("input", function () { markEmpty(editor); });
  editor.addEventListener("focus", function () { lastEditor[GROUP_OF[name]] = name; });
  editor.addEventListener("keydown", function (event) {
    if (event.key !== "Enter" || event.isComposing)
      return;
    event.preventDefault();
    if (MULTI_LINE[name])
      insertNodes(editor, [document.createElement("br")], currentRange(editor));
  });
  editor.addEventListener("paste", function (event) {
    event.preventDefault();
    var text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
    insertNodes(editor, textNodes(text), currentRange(editor));
  });
  // Dropped rich content would bypass the chip form; only the chip buttons and typing edit it.
  editor.addEventListener("drop", function (event) { event.preventDefault(); });
}

document.addEventListener("selectionchange", function () {
  var selection = window.getSelection();
  if (!selection || selection.rangeCount === 0)
    return;
  var range = selection.getRangeAt(0);
  var editor = editorOf(range.commonAncestorContainer);
  if (editor)
    savedRanges[editor.getAttribute("data-template")] = range.cloneRange();
});

for (var t = 0; t < TEMPLATE_FIELDS.length; t++)
  setUpEditor(TEMPLATE_FIELDS[t]);
