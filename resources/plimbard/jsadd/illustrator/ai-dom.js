// The object model JSX scripts address: app.activeDocument with its layers,
// selection and page items, colour objects (flat, gradient and pattern),
// alert/confirm/prompt and $.writeln; and the element layer the agent tools
// use: AI (create, canvas, _setAttr, cssToRGB), AIConfig, document.getElementById
// and each item's element (_el).
// Coordinates are the drawing's own (y grows downwards); lengths in user units.
var VXM_OUT = (function () {
  var parts = [], size = 0, LIMIT = 16 * 1024 * 1024;
  return {
    reset: function () { parts = []; size = 0; },
    write: function (t) {
      t = String(t);
      size += t.length;
      if (size > LIMIT) throw new Error("script stopped: memory limit reached.");
      parts.push(t);
    },
    text: function () { return parts.join(""); }
  };
})();

var $ = {
  writeln: function () { VXM_OUT.write(Array.prototype.join.call(arguments, " ") + "\n"); },
  write: function () { VXM_OUT.write(Array.prototype.join.call(arguments, " ")); },
  global: this
};

function alert(message) {
  if (typeof __VXM_host !== "undefined") __VXM_host.alert(String(message));
  else VXM_OUT.write("[alert] " + String(message) + "\n");
}
function confirm(message) {
  return typeof __VXM_host !== "undefined" ? !!__VXM_host.confirm(String(message)) : false;
}
function prompt(message, defaultText) {
  if (typeof __VXM_host === "undefined") return null;
  return __VXM_host.prompt(String(message), defaultText === undefined ? "" : String(defaultText));
}

function RGBColor() { this.typename = "RGBColor"; this.red = 0; this.green = 0; this.blue = 0; }
function GrayColor() { this.typename = "GrayColor"; this.gray = 0; }
function NoColor() { this.typename = "NoColor"; }
var GradientType = { LINEAR: 1, RADIAL: 2 };
function Gradient() {
  var stops = [];
  stops.add = function () {
    var stop = { typename: "GradientStop", rampPoint: 0, midPoint: 50, opacity: 100, color: new RGBColor() };
    stops.push(stop);
    return stop;
  };
  this.typename = "Gradient"; this.type = GradientType.LINEAR; this.gradientStops = stops;
}
function GradientColor() { this.typename = "GradientColor"; this.gradient = null; this.angle = 0; }
function Pattern() { this.typename = "Pattern"; }
// A pattern paint shows as its tile's ink colour (the drawing engine has no tiles).
function PatternColor() { this.typename = "PatternColor"; this.pattern = null; this.rotation = 0; this.scaleFactor = 100; }
// The scripts' coordinates: "topdown" (this application's, y grows
// downwards as in the drawing) or "bottomup" (y grows upwards from the
// page's top edge, so that what lies on the page has a negative y and
// rectangle(-150, ...) stands 150 below the page's top). A script written
// for those coordinates sets it first; the agent tools flip their vertical
// offsets for "bottomup".
var AIConfig = { coordinateSystem: "topdown" };

(function (G) {
  var S = VXMDom.scene, fmt = VXMDom.fmt, D = VXMDom;
  // A vertical coordinate (or offset) of a script in the drawing's terms and
  // back: one flip, both ways, with "bottomup" coordinates.
  function up() { return AIConfig.coordinateSystem === "bottomup"; }
  function Y(v) { return up() ? -Number(v) : Number(v); }

  function colorText(c) {
    if (!c || c.typename === "NoColor") return "none";
    if (c.typename === "GradientColor") return gradientText(c);
    if (c.typename === "PatternColor") {
      var p = c.pattern || {};
      return String(p.color || p.background || "#000000");
    }
    if (c.typename === "GrayColor") {
      var g = Math.round(255 * (1 - Math.max(0, Math.min(100, Number(c.gray) || 0)) / 100));
      return "#" + D.hex2(g) + D.hex2(g) + D.hex2(g);
    }
    return "#" + D.hex2(c.red) + D.hex2(c.green) + D.hex2(c.blue);
  }
  function parseColor(t) {
    if (t === null || t === "" || t === "none") return new NoColor();
    var m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(t);
    var c = new RGBColor();
    if (!m) return c;
    var h = m[1];
    if (h.length === 3) h = h.charAt(0) + h.charAt(0) + h.charAt(1) + h.charAt(1) + h.charAt(2) + h.charAt(2);
    c.red = parseInt(h.substr(0, 2), 16); c.green = parseInt(h.substr(2, 2), 16); c.blue = parseInt(h.substr(4, 2), 16);
    return c;
  }

  function gradientText(c) {
    var g = c.gradient, stops = [];
    var list = g && g.gradientStops ? g.gradientStops : [];
    for (var i = 0; i < list.length; i++) {
      var st = list[i], one = { offset: Number(st.rampPoint) / 100, color: colorText(st.color) };
      if (st.opacity !== undefined && st.opacity !== null) one.opacity = Number(st.opacity) / 100;
      stops.push(one);
    }
    var id = S.gradientDef(JSON.stringify({ type: g && g.type === GradientType.RADIAL ? "radial" : "linear",
                                            angle: Number(c.angle) || 0, stops: stops }));
    if (id) return "url(#" + id + ")";
    return stops.length ? stops[0].color : "none";
  }

  // The element behind an item, as the agent tools address it.
  function Element(h) { this._h = h; }
  Element.prototype.getAttribute = function (n) { return S.getAttr(this._h, String(n)); };
  Element.prototype.setAttribute = function (n, v) { S.setAttr(this._h, String(n), attrText(v)); };
  Element.prototype.removeAttribute = function (n) { S.removeAttr(this._h, String(n)); };
  Element.prototype.setText = function (t) { S.setText(this._h, String(t)); };
  Object.defineProperty(Element.prototype, "id", { get: function () { return S.getAttr(this._h, "id") || ""; } });
  Object.defineProperty(Element.prototype, "tagName", { get: function () { return S.tag(this._h); } });
  Object.defineProperty(Element.prototype, "textContent", {
    get: function () { return S.getText(this._h); }, set: function (t) { S.setText(this._h, String(t)); } });
  function attrText(v) { return typeof v === "number" ? fmt(v) : String(v); }
  function element(h) { return h ? new Element(h) : null; }

  function cssToRGB(css) {
    var c = new RGBColor(), t = String(css === undefined || css === null ? "" : css).trim().toLowerCase();
    var named = { black: "#000000", white: "#ffffff", red: "#ff0000", green: "#008000", lime: "#00ff00",
                  blue: "#0000ff", yellow: "#ffff00", cyan: "#00ffff", aqua: "#00ffff", magenta: "#ff00ff",
                  fuchsia: "#ff00ff", gray: "#808080", grey: "#808080", orange: "#ffa500", purple: "#800080",
                  navy: "#000080", teal: "#008080", maroon: "#800000", olive: "#808000", silver: "#c0c0c0",
                  pink: "#ffc0cb", brown: "#a52a2a" };
    if (named[t]) t = named[t];
    var m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)/.exec(t);
    if (m) {
      c.red = Math.min(255, Number(m[1])); c.green = Math.min(255, Number(m[2])); c.blue = Math.min(255, Number(m[3]));
      return c;
    }
    return parseColor(t);
  }

  var TYPE = { rect: "PathItem", path: "PathItem", ellipse: "PathItem", circle: "PathItem", line: "PathItem",
               polyline: "PathItem", polygon: "PathItem", text: "TextFrame", g: "GroupItem", image: "PlacedItem" };

  function wrap(h) {
    if (!h) return null;
    var t = TYPE[S.tag(h)];
    if (t === "TextFrame") return new TextFrame(h);
    if (t === "GroupItem") return new GroupItem(h);
    return new PageItem(h);
  }

  function PageItem(h) { this._h = h; }
  // wrap() of a shape just made, whose tag is known.
  function item(h) { return h ? new PageItem(h) : null; }
  function prop(Ctor, name, get, set) {
    Object.defineProperty(Ctor.prototype, name, { get: get, set: set, enumerable: true, configurable: true });
  }
  prop(PageItem, "typename", function () { return TYPE[S.tag(this._h)] || "PageItem"; });
  prop(PageItem, "name", function () { return S.getAttr(this._h, "id") || ""; },
       function (v) { S.setAttr(this._h, "id", String(v)); });
  prop(PageItem, "fillColor", function () { return parseColor(S.getAttr(this._h, "fill")); },
       function (c) { S.setAttr(this._h, "fill", colorText(c)); });
  prop(PageItem, "strokeColor", function () { return parseColor(S.getAttr(this._h, "stroke")); },
       function (c) { S.setAttr(this._h, "stroke", colorText(c)); });
  prop(PageItem, "filled", function () { return S.getAttr(this._h, "fill") !== "none"; },
       function (v) { if (!v) S.setAttr(this._h, "fill", "none"); });
  prop(PageItem, "stroked", function () { var s = S.getAttr(this._h, "stroke"); return s !== null && s !== "none"; },
       function (v) { if (!v) S.setAttr(this._h, "stroke", "none"); });
  prop(PageItem, "strokeWidth", function () { return D.attrNum(this._h, "stroke-width", 1); },
       function (v) { S.setAttr(this._h, "stroke-width", fmt(v)); });
  prop(PageItem, "opacity", function () { return 100 * D.attrNum(this._h, "opacity", 1); },
       function (v) { S.setAttr(this._h, "opacity", fmt(Number(v) / 100)); });
  // [left, top, right, bottom]: the top edge first, in the script's terms.
  prop(PageItem, "geometricBounds", function () {
    var b = S.bbox(this._h);
    return [b[0], Y(b[1]), b[0] + b[2], Y(b[1] + b[3])];
  });
  prop(PageItem, "left", function () { return S.bbox(this._h)[0]; });
  prop(PageItem, "top", function () { return Y(S.bbox(this._h)[1]); });
  prop(PageItem, "width", function () { return S.bbox(this._h)[2]; });
  prop(PageItem, "height", function () { return S.bbox(this._h)[3]; });
  prop(PageItem, "position", function () { var b = S.bbox(this._h); return [b[0], Y(b[1])]; },
       function (p) {
         var b = S.bbox(this._h);
         this.translate(Number(p[0]) - b[0], Number(p[1]) - Y(b[1]));
       });
  prop(PageItem, "parent", function () { return wrap(S.parent(this._h)); });
  prop(PageItem, "_el", function () { return new Element(this._h); });
  // Scales by percent about the item's centre.
  PageItem.prototype.resize = function (sx, sy) {
    var b = S.bbox(this._h), cx = b[0] + b[2] / 2, cy = b[1] + b[3] / 2;
    var a = Number(sx) / 100, d = (sy === undefined ? Number(sx) : Number(sy)) / 100;
    if (!isFinite(a) || !isFinite(d)) return;
    var t = S.getAttr(this._h, "transform") || "";
    S.setAttr(this._h, "transform", ("matrix(" + fmt(a) + " 0 0 " + fmt(d) + " " + fmt(cx - a * cx) + " " +
                                     fmt(cy - d * cy) + ") " + t).replace(/\s+$/, ""));
  };
  // dy downwards, or upwards with "bottomup" coordinates.
  PageItem.prototype.translate = function (dx, dy) {
    var t = S.getAttr(this._h, "transform") || "";
    S.setAttr(this._h, "transform", ("translate(" + fmt(dx) + " " + fmt(Y(dy || 0)) + ") " + t).replace(/\s+$/, ""));
  };
  // Clockwise on the page for a positive angle, as the drawing's rotate
  // turns; counter-clockwise with "bottomup" coordinates.
  PageItem.prototype.rotate = function (deg) {
    var b = S.bbox(this._h), cx = b[0] + b[2] / 2, cy = b[1] + b[3] / 2;
    var t = S.getAttr(this._h, "transform") || "";
    var a = up() ? -Number(deg) : Number(deg);
    S.setAttr(this._h, "transform", ("rotate(" + fmt(a) + " " + fmt(cx) + " " + fmt(cy) + ") " + t).replace(/\s+$/, ""));
  };
  PageItem.prototype.remove = function () { S.remove(this._h); };
  PageItem.prototype.duplicate = function () {
    var c = S.clone(this._h, true);
    S.removeAttr(c, "id");
    S.setAttr(c, "id", S.nextId());
    var p = S.parent(this._h);
    if (p) S.insertBefore(p, c, S.nextSibling(this._h));
    return wrap(c);
  };
  PageItem.prototype.moveToBeginning = function (target) { S.insertBefore(target._h, this._h, S.firstChild(target._h)); };
  PageItem.prototype.moveToEnd = function (target) { S.append(target._h, this._h); };
  PageItem.prototype.toString = function () { return "[" + this.typename + " " + this.name + "]"; };

  function TextFrame(h) { PageItem.call(this, h); }
  TextFrame.prototype = Object.create(PageItem.prototype);
  prop(TextFrame, "contents", function () { return S.getText(this._h); },
       function (v) { S.setText(this._h, String(v)); });
  prop(TextFrame, "textRange", function () {
    var h = this._h;
    return { characterAttributes: {
      get size() { return D.attrNum(h, "font-size", 16); }, set size(v) { S.setAttr(h, "font-size", fmt(v)); },
      get fillColor() { return parseColor(S.getAttr(h, "fill")); }, set fillColor(c) { S.setAttr(h, "fill", colorText(c)); },
      get textFont() { return { name: S.getAttr(h, "font-family") || "" }; },
      set textFont(f) { S.setAttr(h, "font-family", String(f && f.name !== undefined ? f.name : f)); } } };
  });

  function GroupItem(h) { PageItem.call(this, h); }
  GroupItem.prototype = Object.create(PageItem.prototype);

  // Collections: an array of wrapped items with the creating methods of its kind.
  var ALL = "rect,path,ellipse,circle,line,polyline,polygon,text,g,image";
  var PATHS = "rect,path,ellipse,circle,line,polyline,polygon";
  function handlesOf(container, filter, deep) {
    if (deep) return S.descendants(container, filter);
    var want = filter.split(","), out = [], kids = S.children(container);
    for (var i = 0; i < kids.length; i++) if (want.indexOf(S.tag(kids[i])) >= 0) out.push(kids[i]);
    return out;
  }
  function collection(container, filter, deep, target) {
    var hs = handlesOf(container, filter, deep), items = [];
    for (var i = 0; i < hs.length; i++) items.push(wrap(hs[i]));
    items.getByName = function (n) {
      for (var k = 0; k < items.length; k++) if (items[k].name === n) return items[k];
      throw new Error("No such element: " + n);
    };
    items.removeAll = function () { for (var k = items.length - 1; k >= 0; k--) items[k].remove(); };
    items._target = target;
    return items;
  }
  function styled(attrs) {
    attrs.fill = attrs.fill || "#ffffff";
    attrs.stroke = attrs.stroke || "#000000";
    return attrs;
  }
  function pathItems(container, deep, target) {
    var c = collection(container, PATHS, deep, target);
    c.rectangle = function (top, left, width, height) {
      return item(D.make("rect", target(), styled({ x: fmt(left), y: fmt(Y(top)), width: fmt(width), height: fmt(height) })));
    };
    c.ellipse = function (top, left, width, height) {
      var rx = Number(width) / 2, ry = Number(height) / 2;
      return item(D.make("ellipse", target(), styled({ cx: fmt(Number(left) + rx), cy: fmt(Y(top) + ry),
                                                        rx: fmt(rx), ry: fmt(ry) })));
    };
    c.add = function () { return new PathItem(D.make("path", target(), styled({ d: "" }))); };
    return c;
  }
  function PathItem(h) { PageItem.call(this, h); }
  PathItem.prototype = Object.create(PageItem.prototype);
  PathItem.prototype.setEntirePath = function (points) {
    var d = "";
    for (var i = 0; i < points.length; i++) d += (i ? " L" : "M") + fmt(points[i][0]) + " " + fmt(Y(points[i][1]));
    S.setAttr(this._h, "d", d);
  };
  prop(PathItem, "closed", function () { return /z\s*$/i.test(S.getAttr(this._h, "d") || ""); },
       function (v) {
         var d = S.getAttr(this._h, "d") || "";
         if (v && !/z\s*$/i.test(d)) S.setAttr(this._h, "d", d + " Z");
       });
  function textFrames(container, deep, target) {
    var c = collection(container, "text", deep, target);
    c.add = function () { return new TextFrame(D.make("text", target(), { x: "0", y: "0" })); };
    c.pointText = function (pos) {
      return new TextFrame(D.make("text", target(), { x: fmt(pos ? pos[0] : 0), y: fmt(pos ? Y(pos[1]) : 0) }));
    };
    return c;
  }
  function groupItems(container, deep, target) {
    var c = collection(container, "g", deep, target);
    c.add = function () { return new GroupItem(D.make("g", target(), {})); };
    return c;
  }

  function Layer(h) { this._h = h; this.typename = "Layer"; }
  function itemProps(Ctor, deep) {
    prop(Ctor, "pathItems", function () { var h = this._h; return pathItems(h, deep, function () { return h; }); });
    prop(Ctor, "textFrames", function () { var h = this._h; return textFrames(h, deep, function () { return h; }); });
    prop(Ctor, "groupItems", function () { var h = this._h; return groupItems(h, deep, function () { return h; }); });
    prop(Ctor, "pageItems", function () { return collection(this._h, ALL, false, null); });
  }
  itemProps(Layer, false);
  itemProps(GroupItem, false);
  prop(Layer, "name", function () {
    var kids = S.children(this._h);
    for (var i = 0; i < kids.length; i++) if (S.tag(kids[i]) === "title") return S.getText(kids[i]);
    return "";
  });
  prop(Layer, "visible", function () { return S.getAttr(this._h, "display") !== "none"; },
       function (v) { if (v) S.removeAttr(this._h, "display"); else S.setAttr(this._h, "display", "none"); });

  function layerHandles() {
    var root = S.getElementById("svgcontent"), out = [];
    var kids = S.children(root);
    for (var i = 0; i < kids.length; i++) {
      if (S.tag(kids[i]) !== "g") continue;
      var sub = S.children(kids[i]);
      if (sub.length && S.tag(sub[0]) === "title") out.push(kids[i]);
    }
    return out;
  }
  function activeTarget() { return S.currentLayer() || S.getElementById("svgcontent"); }

  function Document() { this.typename = "Document"; }
  prop(Document, "layers", function () {
    var hs = layerHandles(), out = [];
    for (var i = 0; i < hs.length; i++) out.push(new Layer(hs[i]));
    out.getByName = function (n) {
      for (var k = 0; k < out.length; k++) if (out[k].name === n) return out[k];
      throw new Error("No such layer: " + n);
    };
    return out;
  });
  prop(Document, "activeLayer", function () { var h = S.currentLayer(); return h ? new Layer(h) : null; });
  prop(Document, "selection", function () {
    var hs = S.selection(), out = [];
    for (var i = 0; i < hs.length; i++) out.push(wrap(hs[i]));
    return out;
  });
  prop(Document, "pathItems", function () { return pathItems(S.getElementById("svgcontent"), true, activeTarget); });
  prop(Document, "textFrames", function () { return textFrames(S.getElementById("svgcontent"), true, activeTarget); });
  prop(Document, "groupItems", function () { return groupItems(S.getElementById("svgcontent"), true, activeTarget); });
  prop(Document, "pageItems", function () { return collection(S.getElementById("svgcontent"), ALL, true, null); });
  // The name of the document's file ("Untitled" before it was saved).
  prop(Document, "name", function () {
    return typeof __VXM_document_name === "string" && __VXM_document_name ? __VXM_document_name : "Untitled";
  });
  prop(Document, "width", function () { return D.attrNum(S.getElementById("svgcontent"), "width", 0); });
  prop(Document, "height", function () { return D.attrNum(S.getElementById("svgcontent"), "height", 0); });

  var doc = new Document();
  // Every open document in window order: this run's own one in its place,
  // the others by name (a run edits only its own document).
  function OtherDocument(name) { this.typename = "Document"; this.name = name; }
  function openDocuments() {
    var names = typeof __VXM_open_documents === "object" && __VXM_open_documents ? __VXM_open_documents : null;
    if (!names) return [doc];
    var out = [];
    for (var i = 0; i < names.length; i++) out.push(i === __VXM_document_index ? doc : new OtherDocument(String(names[i])));
    return out;
  }
  // redraw: the canvas redraws once the run has ended.
  G.app = { name: "vxm", activeDocument: doc, documents: openDocuments(), redraw: function () {} };
  G.activeDocument = doc;

  G.AI = {
    // A new element in the current layer with the attributes (numbers written as the model writes them).
    create: function (tag, attrs) {
      var out = {};
      for (var k in attrs) if (Object.prototype.hasOwnProperty.call(attrs, k) && attrs[k] !== undefined && attrs[k] !== null)
        out[k] = attrText(attrs[k]);
      return element(D.make(String(tag), activeTarget(), out));
    },
    // The canvas as scripts see it: the selection can be read, not changed.
    canvas: function () {
      return { getSelectedElements: function () {
        var hs = S.selection(), out = [];
        for (var i = 0; i < hs.length; i++) out.push(new Element(hs[i]));
        return out;
      } };
    },
    _setAttr: function (el, name, value) { if (el && el._h) S.setAttr(el._h, String(name), attrText(value)); },
    cssToRGB: cssToRGB
  };
  G.document = { getElementById: function (id) { return element(S.getElementById(String(id))); } };
})(this);
