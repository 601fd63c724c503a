// Draws a badge: a rounded label made of a rectangle and a text frame.
// @param label | Label | string | NEW
// @param shape | Shape | choice | rectangle | rectangle, ellipse
var P = (typeof VXM_PARAMS !== "undefined") ? VXM_PARAMS : {};
var label = (P.label !== undefined && P.label !== null) ? P.label : "NEW";
var shape = (P.shape !== undefined && P.shape !== null) ? P.shape : "rectangle";
var doc = app.activeDocument;
var box = shape === "ellipse" ? doc.pathItems.ellipse(20, 20, 120, 40) : doc.pathItems.rectangle(20, 20, 120, 40);
var fill = new RGBColor(); fill.red = 230; fill.green = 60; fill.blue = 60;
box.fillColor = fill;
box.stroked = false;
var t = doc.textFrames.pointText([40, 48]);
t.contents = label;
var white = new RGBColor(); white.red = 255; white.green = 255; white.blue = 255;
t.textRange.characterAttributes.fillColor = white;
$.writeln("Badge: " + label);
