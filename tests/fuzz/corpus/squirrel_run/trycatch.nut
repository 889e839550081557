function fails(kind) {
  if (kind == 0) throw "text";
  if (kind == 1) throw { code = 7 };
  if (kind == 2) return null.field;
  if (kind == 3) return [][5];
  if (kind == 4) return 1 / 0;
  return "ok";
}
local seen = [];
try { fails(0); } catch (e) { seen.append(e); }
try { fails(1); } catch (e) { seen.append(e.code); }
try { fails(2); } catch (e) { seen.append(e); }
try { fails(3); } catch (e) { seen.append(e); }
try { fails(4); } catch (e) { seen.append(e); }
try { try { throw "inner"; } catch (e) { throw e + "2"; } } catch (e2) { seen.append(e2); }
function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1); }
try { deep(100000); } catch (e) { seen.append(e); }
local info = getstackinfos(1);
error("to the error stream");
