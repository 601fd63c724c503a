function f(n) { return f(n + 1) + 1; }
app.activeDocument.pathItems.rectangle(1, 1, 1, 1);
f(0);
