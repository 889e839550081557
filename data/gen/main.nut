// The world script: builds the main-menu backdrop and the playable world.
//
// Every random number comes from the host's generator (hmrnd, hmfrnd, srnd,
// rndf, irnd and the generators themselves), never from rand(), and the noise
// tables are re-drawn first, so a world follows from the seed logged before
// generate_world runs. Nothing is kept between two generations.
//
// Note for editing: add_fast_noise starts its field at -0.5, so it lowers
// land by up to half its span as well as raising it.

include("gen/terrain.nut");
include("gen/paint.nut");
include("gen/town.nut");

function generate_world(name) {
  reseed_noise();
  if (name == "main_menu")
    main_menu_world();
  else
    game_world();
}

// Scenic and quick: gentle relief, a short erosion pass, one castle in view.
function main_menu_world() {
  shape_land(16.0, 1, 1);
  erode(6000);
  fit_relief(16.0);
  local sea = sea_level(0.22);
  local sites = find_house_sites(sea, 1, 200);
  local castle = { x = 40, z = 24 };
  if (sites.len() > 0)
    castle = sites[0];
  flatten_site(castle, sea, 15.0);
  fill_sea(sea);
  paint_land(sea);
  place_house(castle.x, castle.z, -1);
  set_sun_dir(norm3(vec4f(-0.3, 0.35, 0.6, 0)));
}

// Larger relief, long erosion, sea, painted ground and a town of houses.
function game_world() {
  shape_land(34.0, 3, 3);
  show_splash("Eroding...", -1);
  erode(60000);
  fit_relief(22.0);
  local sea = sea_level(0.25);
  local sites = find_house_sites(sea, 10, 400);
  foreach (site in sites)
    flatten_site(site, sea, 7.0);
  fill_sea(sea);
  paint_land(sea);
  foreach (site in sites)
    place_house(site.x, site.z, irnd());
  set_sun_dir(norm3(vec4f(0.4, 0.8, 0.3, 0)));
}

// Events from the game objects: strings are logged, anything else ignored.
function process_event(event) {
  if (typeof event == "string")
    print("world event: " + event + "\n");
}

function update_script(dt) {}
