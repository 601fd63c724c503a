// Duplicates every selected item and moves the copies 10 units right and down.
var sel = app.activeDocument.selection;
if (sel.length === 0) {
  alert("Select something first.");
} else {
  for (var i = 0; i < sel.length; i++) sel[i].duplicate().translate(10, 10);
  $.writeln("Duplicated " + sel.length + " item(s).");
}
