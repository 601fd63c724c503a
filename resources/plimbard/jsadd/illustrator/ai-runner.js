// Runs one JSX script: reads the parameters line into VXM_PARAMS, turns
// preprocessor lines ("#target", "#include") into comments, evaluates the script in the
// global scope and answers { ok, output, value, error }.
var VXM_ARGS_MARKER = "//__VXM_JSX_ARGS__:";

function AI_runJsx(src) {
  src = String(src);
  var params = {};
  var lines = src.split("\n");
  for (var i = lines.length - 1; i >= 0; i--) {
    if (lines[i].indexOf(VXM_ARGS_MARKER) === 0) {
      try {
        var parsed = JSON.parse(lines[i].substring(VXM_ARGS_MARKER.length));
        if (parsed && typeof parsed === "object" && !(parsed instanceof Array)) params = parsed;
      } catch (e) {}
      break;
    }
  }
  VXM_PARAMS = params;
  for (var j = 0; j < lines.length; j++) {
    if (/^\s*#(target|include|targetengine|script|strict)\b/.test(lines[j])) lines[j] = "//" + lines[j];
  }
  VXM_OUT.reset();
  var result = { ok: true, output: "", value: "", error: "" };
  try {
    var v = (0, eval)(lines.join("\n"));
    if (v !== undefined && v !== null && typeof v !== "function") result.value = String(v);
  } catch (e) {
    result.ok = false;
    var text = (e && e.name && e.message !== undefined) ? e.name + ": " + e.message : String(e);
    if (e && e.lineNumber) text += " (line " + e.lineNumber + ")";
    result.error = text;
  }
  result.output = VXM_OUT.text();
  return result;
}
