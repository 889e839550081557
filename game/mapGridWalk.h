#pragma once

// Walks a regular grid of square cells over the 256 x 256 world, for the
// plug-in's placement of objects and decorations. These interfaces are shared
// with the plug-in: each has exactly the one virtual operation it declares.

// A visitor of the grid's cells.
class IWalkMapGrid {
 public:
  // Called once per cell with its lower corner (x, z) and its edge length.
  virtual void on_map_grid_walk(float x, float z, float size) = 0;

 protected:
  ~IWalkMapGrid() = default;
};

// The plug-in's receiver of scattered points.
class IMapPointSink {
 public:
  virtual void addPoint(float x, float z) = 0;

 protected:
  ~IMapPointSink() = default;
};

// Scatters count random points over each cell (drawn from the game generator)
// and hands them to sink. A point may land on the cell's upper edge when the
// draw rounds up to it.
class GenMapCellPoints : public IWalkMapGrid {
 public:
  IMapPointSink* sink;
  int count;

  GenMapCellPoints(IMapPointSink* sink_, int count_) : sink(sink_), count(count_) {}
  void on_map_grid_walk(float x, float z, float size) override;
};

// The finest grid walked: cells of 1/256 unit, 2^32 of them.
constexpr int MAP_GRID_MIN_LEVEL = -8;

// Visits every cell of the grid whose cells have edge 2^level, row by row
// (z outer, x increasing within a row). Levels above 8 walk the one cell of
// level 8; levels below MAP_GRID_MIN_LEVEL walk nothing and are logged.
void walk_map_grid(int level, IWalkMapGrid& visitor);
