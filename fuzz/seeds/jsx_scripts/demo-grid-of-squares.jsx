// Draws a grid of squares on the active layer.
// @param rows | Rows | integer | 4 | 1..50
// @param cols | Columns | integer | 6 | 1..50
// @param size | Square size | number | 20 | 1..500
// @param gap | Gap | number | 5 | 0..200
var P = (typeof VXM_PARAMS !== "undefined") ? VXM_PARAMS : {};
function param(k, d) { return (P[k] !== undefined && P[k] !== null) ? P[k] : d; }
var rows = param("rows", 4), cols = param("cols", 6), size = param("size", 20), gap = param("gap", 5);
var doc = app.activeDocument;
for (var r = 0; r < rows; r++) {
  for (var c = 0; c < cols; c++) {
    var sq = doc.pathItems.rectangle(10 + r * (size + gap), 10 + c * (size + gap), size, size);
    var col = new RGBColor();
    col.red = Math.round(255 * c / Math.max(1, cols - 1));
    col.green = 120;
    col.blue = Math.round(255 * r / Math.max(1, rows - 1));
    sq.fillColor = col;
    sq.stroked = false;
  }
}
$.writeln("Drew " + (rows * cols) + " squares.");
