// Finding and levelling building sites.

// Up to count dry, gentle cells above the shore, at least 16 cells apart on
// the wrapping map, from tries random picks.
function find_house_sites(sea, count, tries) {
  local heights = HmapMask.fromHeight();
  local slopes = HmapMask.fromSlope();
  local sites = [];
  for (local i = 0; i < tries && sites.len() < count; i++) {
    local x = hmrnd(), z = hmrnd();
    if (heights.getraw(x, z) < sea + 1.5 || slopes.getraw(x, z) < 0.9 || near_site(sites, x, z, 16))
      continue;
    sites.append({ x = x, z = z });
  }
  return sites;
}

function near_site(sites, x, z, distance) {
  foreach (site in sites) {
    local dx = wrap(site.x - x), dz = wrap(site.z - z);
    if (dx * dx + dz * dz < distance * distance)
      return true;
  }
  return false;
}

// Levels a disc of the given radius around the site, kept clear of the sea.
function flatten_site(site, sea, radius) {
  local level = get_average_circle_height(site.x, site.z, radius * 0.7);
  if (level < sea + 1.0)
    level = sea + 1.0;
  flatten_circle(site.x, site.z, radius, level, 1.0, 6);
}
