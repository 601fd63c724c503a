// Stopped at the time limit and rolled back whole.
var doc = app.activeDocument;
doc.pathItems.rectangle(0, 0, 10, 10);
while (true) {}
