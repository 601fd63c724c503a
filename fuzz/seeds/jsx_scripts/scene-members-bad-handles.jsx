var s = __scene;
s.setAttr(-1, "x", "1"); s.remove(999999); s.append(0, 0); s.insertBefore(1, 2, 3);
s.setText(7, null); s.getAttr(undefined); s.clone(NaN); s.bbox(1e308);
var k = s.create("rect"); s.setAttr(k, "width", "5"); s.append(s.currentLayer(), k);
s.gradientDef({type: "radial", stops: [{offset: 2, color: "#zzz"}]});
s.rasterSize("data:image/png;base64,AAAA"); s.rasterPixel("file:///etc/passwd", 0, 0);
