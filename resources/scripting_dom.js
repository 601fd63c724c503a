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
  // make(tag, parent, attrs): a new element with the attributes (and an id
  // of its own when attrs has none), appended to parent when given. Native:
  // one crossing per element, however many attributes.
  var make = __VXM_make;
  delete self.__VXM_make;
  return { scene: S, fmt: fmt, hex2: hex2, attrNum: attrNum, make: make };
})();
