// Scripting shim: small helpers over the native scene object (__scene) that
// the object model (ai-dom.js) builds on. Evaluated first in every run.
var VXMDom = (function () {
  var S = __scene;
  function fmt(v) {
    var n = Number(v);
    if (!isFinite(n)) n = 0;
    var r = Math.round(n * 1000) / 1000;
    return String(r === 0 ? 0 : r);
  }
  function hex2(v) {
    var n = Math.max(0, Math.min(255, Math.round(Number(v) || 0)));
    return (n < 16 ? "0" : "") + n.toString(16);
  }
  function attrNum(h, name, def) {
    var v = S.getAttr(h, name);
    var n = v === null ? NaN : parseFloat(v);
    return isFinite(n) ? n : def;
  }
  function make(tag, parent, attrs) {
    var h = S.create(tag);
    for (var k in attrs) if (attrs.hasOwnProperty(k)) S.setAttr(h, k, String(attrs[k]));
    if (!S.getAttr(h, "id")) S.setAttr(h, "id", S.nextId());
    if (parent) S.append(parent, h);
    return h;
  }
  return { scene: S, fmt: fmt, hex2: hex2, attrNum: attrNum, make: make };
})();
