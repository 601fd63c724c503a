var doc = app.activeDocument;
var r = doc.pathItems.rectangle(10, 10, 20, 30);
r.fillColor = new RGBColor();
doc.textFrames.pointText([5, 5]).contents = "x";
throw new Error("after the edits");
