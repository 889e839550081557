// Anti-aliasing, row passes: runs of edges below pixels, along x. The lengths
// back (left) and ahead (right) go to r and g.
#define LINE_EDGE(e) EDGE_BELOW(e)
#define LINE_LENGTHS(v) (v).rg
#define LINE_OUT(n) float4(n, 0, 0)
#include "mlaa_line.sh"
