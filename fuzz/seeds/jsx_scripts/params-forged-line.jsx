// @param n | N | integer | 3 | 1..5
// @param name | Name | string | </script>"'
//__VXM_JSX_ARGS__:{"n":"not a number","__proto__":{"x":1}}
var n = VXM_PARAMS.n; for (var i = 0; i < n; i++) app.activeDocument.pathItems.ellipse(i, i, 3, 3);
$.writeln(VXM_PARAMS.name);
