// @param count | Count | integer | 3 | 1..6
// @param tint | Tint | number | 0.5 | 0..1
#target illustrator
var doc = app.activeDocument;
var n = (typeof VXM_PARAMS !== 'undefined' && VXM_PARAMS.count != null) ? VXM_PARAMS.count : 2;
var layer = doc.layers.getByName("Layer 1") || doc.activeLayer;
for (var i = 0; i < n; i++) {
  var r = layer.pathItems.rectangle(10 + i * 12, 10, 10, 8);
  var c = new RGBColor(); c.red = 200; c.green = i * 40; c.blue = 10;
  r.fillColor = c; r.strokeColor = new NoColor(); r.opacity = 50 + i;
  r.translate(1, 2); r.rotate(15 * i); r.resize(110, 90);
}
var p = doc.pathItems.add(); p.setEntirePath([[0, 0], [20, 5], [10, 30]]); p.closed = true;
var g = new Gradient(); g.type = GradientType.RADIAL;
var s = g.gradientStops.add(); s.rampPoint = 30; s.color = new GrayColor();
var gc = new GradientColor(); gc.gradient = g; gc.angle = 45; p.fillColor = gc;
var t = doc.textFrames.pointText([5, 60]); t.contents = "Caf\u00e9 " + doc.name;
t.textRange.characterAttributes.size = 14;
var grp = doc.groupItems.add(); p.moveToBeginning(grp); t.duplicate();
AIConfig.coordinateSystem = "bottomup";
var b = t.geometricBounds; t.position = [b[0] + 1, b[1] - 1];
var sel = doc.selection; for (var k = 0; k < sel.length; k++) sel[k].remove();
doc.pageItems.getByName("c").remove();
app.redraw();
$.writeln("tour: " + doc.pathItems.length + " paths, " + doc.textFrames.length + " texts");
