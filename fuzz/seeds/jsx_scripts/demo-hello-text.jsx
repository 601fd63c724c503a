// Adds a text frame with a greeting.
// @param message | Message | string | Hello from a script
// @param size | Font size | number | 24 | 4..400
var P = (typeof VXM_PARAMS !== "undefined") ? VXM_PARAMS : {};
var message = (P.message !== undefined && P.message !== null) ? P.message : "Hello from a script";
var size = (P.size !== undefined && P.size !== null) ? P.size : 24;
var t = app.activeDocument.textFrames.pointText([40, 60]);
t.contents = message;
t.textRange.characterAttributes.size = size;
$.writeln("Text: " + t.contents);
