var a = [];
for (var i = 0; i < 1e7; i++) a.push(new Array(1000).join("x"));
